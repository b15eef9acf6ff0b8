/*
 * Builds the palette's command list from the stores and keeps the filtered, selected view of it.
 * paletteEntries() turns each chapter and each fixed command into an entry whose run closure
 * captures the stores by reference, so those stores must outlive the entries. PaletteSelection
 * takes the list through reset(), then setQuery(), moveUp(), moveDown() and select() keep the
 * matches and the selected row consistent, with the selection always clamped into the current
 * matches.
 */
#include "ui/palette/paletteentries.h"

#include <algorithm>

#include "assistant/aisettingsstore.h"
#include "assistant/modelref.h"
#include "pipeline/pipelinestore.h"
#include "workspace/bookstore.h"
#include "workspace/filetree.h"

namespace {

// The name shown for a chapter: without its ".md" or ".txt" ending, whatever its case.
QString chapterLabel(const QString& name)
{
    // Only one ending is removed and the check ignores case: "Intro.MD" gives "Intro", and
    // "a.md.txt" gives "a.md".
    for (const QLatin1StringView ending : {QLatin1StringView(".md"), QLatin1StringView(".txt")}) {
        if (name.endsWith(ending, Qt::CaseInsensitive))
            return name.chopped(ending.size());
    }
    return name;
}

PaletteEntry entry(const char* id, const QString& label, const QString& hint, const QString& group,
                   std::function<void()> run)
{
    return {QString::fromLatin1(id), label, hint, group, std::move(run)};
}

} // namespace

QList<PaletteEntry> paletteEntries(BookStore& book, AiSettingsStore& ai, PipelineStore& pipeline,
                                   std::function<void()> exportBook)
{
    const QString fileGroup = QStringLiteral("文件 File");
    const QString viewGroup = QStringLiteral("视图 View");
    const QString aiGroup = QStringLiteral("AI");

    QList<PaletteEntry> out;
    const QList<const FileNode*> chapters = listChapters(book.state().tree);
    // Ten is the number of fixed commands appended after the chapters.
    out.reserve(chapters.size() + 10);
    for (const FileNode* chapter : chapters) {
        const QString path = chapter->path;
        // Ids are "open-" plus the chapter path, so chapters with the same name in different
        // folders still get distinct ids; the path is captured by value.
        out.append({QStringLiteral("open-") + path, chapterLabel(chapter->name),
                    QStringLiteral("打开文档 Open Document"), QStringLiteral("切换 Switch"),
                    [&book, path] { book.openDoc(path); }});
    }
    out.append(entry("refresh", QStringLiteral("刷新资源管理器 Refresh Explorer"), QString(), fileGroup,
                     [&book] { book.refresh(); }));
    out.append(entry("search", QStringLiteral("全项目搜索 Search Book"), QStringLiteral("Ctrl+Shift+F"),
                     fileGroup, [&book] { book.openSearch(); }));
    out.append(entry("save", QStringLiteral("保存 Save"), QStringLiteral("Ctrl+S"), fileGroup,
                     [&book] { book.save(); }));
    out.append(entry("export", QStringLiteral("导出为 docx Export"), QStringLiteral("Ctrl+E"), fileGroup,
                     std::move(exportBook)));
    // The hint names the default model at the moment the list is built; cycleModel() does not
    // update it until the entries are built again.
    out.append(
        entry("model", QStringLiteral("切换模型 Switch Model"),
              QStringLiteral("当前 ") + modelDisplayName(ai.state().defaultModel, ai.state().customProviders),
              aiGroup, [&ai] { ai.cycleModel(); }));
    // Switches to the workflow view before starting the run, so the run is seen on its canvas.
    out.append(entry("run", QStringLiteral("运行工作流 Run Workflow"), QStringLiteral("Ctrl+R"), aiGroup,
                     [&book, &pipeline] {
                         book.setView(QStringLiteral("workflow"));
                         pipeline.runPipeline();
                     }));
    out.append(entry("settings", QStringLiteral("打开设置 Open Settings"), QStringLiteral("Ctrl+,"),
                     viewGroup, [&book] { book.setView(QStringLiteral("settings")); }));
    out.append(entry("workbench", QStringLiteral("写作工作台 Workbench"), QStringLiteral("Ctrl+1"), viewGroup,
                     [&book] { book.setView(QStringLiteral("workbench")); }));
    out.append(entry("workflow", QStringLiteral("工作流画布 Workflow"), QStringLiteral("Ctrl+2"), viewGroup,
                     [&book] { book.setView(QStringLiteral("workflow")); }));
    out.append(entry("statistics", QStringLiteral("写作统计 Statistics"), QString(), viewGroup,
                     [&book] { book.setView(QStringLiteral("statistics")); }));
    return out;
}

// Lowercases every label once here so that each keystroke in setQuery() only compares strings;
// after reset every entry matches and row 0 is selected.
void PaletteSelection::reset(QList<PaletteEntry> entries)
{
    m_entries = std::move(entries);
    m_lowerLabels.clear();
    m_lowerLabels.reserve(m_entries.size());
    for (const PaletteEntry& e : m_entries)
        m_lowerLabels.append(e.label.toLower());
    m_query.clear();
    m_selected = 0;
    m_matches.clear();
    m_matches.reserve(m_entries.size());
    for (int i = 0; i < int(m_entries.size()); ++i)
        m_matches.append(i);
}

void PaletteSelection::setQuery(const QString& query)
{
    const QString needle = query.trimmed().toLower();
    // Typing on at the end of the query can only narrow the matches.
    const bool narrows = needle.startsWith(m_query);
    QList<int> next;
    next.reserve(narrows ? m_matches.size() : m_entries.size());
    if (narrows) {
        for (int i : std::as_const(m_matches))
            if (m_lowerLabels[i].contains(needle))
                next.append(i);
    } else {
        for (int i = 0; i < int(m_entries.size()); ++i)
            if (m_lowerLabels[i].contains(needle))
                next.append(i);
    }
    m_query = needle;
    m_matches = std::move(next);
    // Keeps the selected row valid when the match list shrinks, e.g. with row 4 selected and only
    // 2 matches left it becomes row 1.
    clampSelection();
}

void PaletteSelection::clampSelection()
{
    // With no matches, min gives -1 and max lifts it to 0; selectedEntry() then returns nullptr
    // because 0 is not below a count of 0.
    m_selected = std::max(0, std::min(m_selected, matchCount() - 1));
}

void PaletteSelection::moveDown()
{
    // The inner max keeps the selection at 0 when nothing matches instead of letting it reach -1.
    m_selected = std::min(m_selected + 1, std::max(0, matchCount() - 1));
}

void PaletteSelection::moveUp()
{
    m_selected = std::max(m_selected - 1, 0);
}

void PaletteSelection::select(int row)
{
    // Out-of-range rows, such as -1 for a point between rows, are ignored and leave the selection
    // as it was.
    if (row >= 0 && row < matchCount())
        m_selected = row;
}

const PaletteEntry* PaletteSelection::selectedEntry() const
{
    return m_selected < matchCount() ? &match(m_selected) : nullptr;
}
