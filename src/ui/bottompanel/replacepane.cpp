/*
 * Find-and-replace pane over the book's files. It holds a replacement field with case, whole-word
 * and regex toggles, a progress row, a note row with an undo button, and a tree of hits per file
 * with check boxes. sync gathers the find text, options and book state into m_inputs, and asks
 * m_replace for a new preview only when those inputs change and no run is going. m_replace's
 * previewChanged signal then rebuilds the tree. Check boxes write back to m_replace, which
 * supplies the counts. replaceAll and undo are coroutines that show progress, write a note and
 * preview again at the end.
 */
#include "ui/bottompanel/replacepane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/shared/label.h"
#include "ui/shared/optiontoggle.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/uistore.h"

namespace {

constexpr int pathRole = Qt::UserRole;
// pathRole is set on both file rows and hit rows, so a double-click on either opens that file.
constexpr int hitRole = Qt::UserRole + 1; // index of the hit in its file; -1 for a file's row

// For example, with 10 names the first 8 are joined, and the suffix gives the full count, 10.
QString joinedFew(const QStringList& rels)
{
    constexpr int shown = 8;
    QString text = rels.mid(0, shown).join(QStringLiteral("、"));
    if (rels.size() > shown)
        text += QStringLiteral(" 等 %1 个").arg(rels.size());
    return text;
}

// Tab focus only: clicking the button leaves keyboard focus where it was.
QPushButton* button(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setFont(Theme::interfaceFont(Theme::textCaption));
    return b;
}

} // namespace

QString ReplacePane::hitLine(const ReplaceHit& hit)
{
    return hit.before + QStringLiteral("  →  ") + hit.after;
}

ReplacePane::ReplacePane(BookStore& book, QWidget* parent)
    : QWidget(parent), m_book(book), m_replace(book, book.files())
{
    setObjectName(QStringLiteral("replacePane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_field = new TextField(this);
    m_field->setObjectName(QStringLiteral("bookReplaceField"));
    m_field->setPlaceholderText(QStringLiteral("替换为 Replace with"));
    m_field->setFont(Theme::monospaceFont(Theme::textCaption));
    row->addWidget(m_field, 1);
    m_case = new OptionToggle(QStringLiteral("bookMatchCase"), QStringLiteral("Aa"),
                              QStringLiteral("区分大小写 Match Case"), this);
    m_word = new OptionToggle(QStringLiteral("bookWholeWord"), QStringLiteral("ab"),
                              QStringLiteral("全词匹配 Whole Word"), this);
    m_regex = new OptionToggle(QStringLiteral("bookRegex"), QStringLiteral(".*"),
                               QStringLiteral("正则表达式 Regular Expression"), this);
    row->addWidget(m_case);
    row->addWidget(m_word);
    row->addWidget(m_regex);
    m_replaceAll = button(QStringLiteral("bookReplaceAll"), QStringLiteral("全部替换 Replace All"), this);
    m_replaceAll->setProperty("variant", QStringLiteral("primary"));
    // Stays disabled until showCounts finds checked hits.
    m_replaceAll->setEnabled(false);
    row->addWidget(m_replaceAll);
    column->addLayout(row);

    m_progressRow = new QWidget(this);
    auto* progressRow = new QHBoxLayout(m_progressRow);
    progressRow->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setObjectName(QStringLiteral("replaceProgress"));
    m_progress->setFixedHeight(14);
    m_progress->setFont(Theme::monospaceFont(Theme::textXs));
    progressRow->addWidget(m_progress, 1);
    m_cancel = button(QStringLiteral("replaceCancel"), QStringLiteral("取消 Cancel"), m_progressRow);
    progressRow->addWidget(m_cancel);
    m_progressRow->hide();
    column->addWidget(m_progressRow);

    m_noteRow = new QWidget(this);
    auto* noteRow = new QHBoxLayout(m_noteRow);
    noteRow->setContentsMargins(0, 0, 0, 0);
    m_note = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::inkDim, m_noteRow);
    m_note->setObjectName(QStringLiteral("replaceNote"));
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noteRow->addWidget(m_note, 1);
    m_undo = button(QStringLiteral("undoReplace"), QStringLiteral("撤销替换 Undo Replace"), m_noteRow);
    m_undo->hide();
    noteRow->addWidget(m_undo);
    m_noteRow->hide();
    column->addWidget(m_noteRow);

    m_pages = new QStackedWidget(this);
    m_empty = makeLabel(QString(), Theme::monospaceFont(Theme::textCaption), Theme::inkFaint, m_pages);
    m_empty->setAlignment(Qt::AlignCenter);
    m_tree = new QTreeWidget(m_pages);
    m_tree->setObjectName(QStringLiteral("replaceHits"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setUniformRowHeights(true);
    m_tree->setFont(Theme::monospaceFont(Theme::textCaption));
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->header()->setStretchLastSection(true);
    QPalette p = m_tree->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Theme::inkText);
    p.setColor(QPalette::Highlight, Theme::inkActive);
    p.setColor(QPalette::HighlightedText, Theme::inkText);
    m_tree->setPalette(p);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_tree);
    column->addWidget(m_pages, 1);

    // Reuses the last find text and active flag; sync's comparison drops any event that changes
    // nothing.
    auto requery = [this] { sync(m_query, m_inputs.active); };
    connect(m_field, &QLineEdit::textEdited, this, requery);
    for (OptionToggle* t : {m_case, m_word, m_regex})
        connect(t, &QAbstractButton::toggled, this, requery);
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { (void)replaceAll(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_replace.cancel(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { (void)undo(); });
    connect(&m_replace, &BookReplace::previewChanged, this, &ReplacePane::showPreview);
    // std::max keeps the maximum at least 1, because a 0 to 0 range makes QProgressBar show a busy
    // indicator instead of a value.
    connect(&m_replace, &BookReplace::progress, this, [this](int done, int total) {
        m_progress->setRange(0, std::max(1, total));
        m_progress->setValue(done);
        m_progress->setFormat(QStringLiteral("%1 / %2").arg(done).arg(total));
    });
    connect(m_tree, &QTreeWidget::itemChanged, this, &ReplacePane::onItemChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { m_book.openDoc(item->data(0, pathRole).toString()); });
    // Fills the tree and the empty note from whatever m_replace holds now.
    showPreview();
}

TextQuery ReplacePane::currentQuery(const QString& find) const
{
    return {find, m_field->text(), m_case->isChecked(), m_word->isChecked(), m_regex->isChecked()};
}

// The tree takes part in the comparison through its constData() pointer, alongside the workspace
// path, active document, content and cache revision.
void ReplacePane::sync(const QString& query, bool active)
{
    m_query = query;
    const BookStore::State& s = m_book.state();
    const Inputs now{currentQuery(query), active,    s.workspacePath,       s.tree.constData(),
                     s.activeDoc,         s.content, m_book.cacheRevision()};
    if (now == m_inputs)
        return;
    // When the book part of the inputs changes, the note and undo button from an earlier run are
    // hidden.
    if (now.book != m_inputs.book) {
        m_noteRow->hide();
        m_undo->hide();
    }
    m_inputs = now;
    // A run writes the files itself; what it leaves is previewed when it ends.
    if (!m_replace.running())
        refreshPreview();
}

void ReplacePane::previewAgain()
{
    // Previews were held back while files were written: what is left is shown now.
    sync(m_query, m_inputs.active);
    // sync alone may return early when the inputs match, and it skips previewing during a run, so
    // the preview is refreshed explicitly.
    refreshPreview();
}

void ReplacePane::refreshPreview()
{
    // An invalid query, such as a bad regular expression, shows its error as a failure note. A
    // valid query hides only a failure note, so a run's result note stays.
    const TextMatcher matcher(m_inputs.query);
    if (!matcher.valid())
        setNote(matcher.error(), true);
    else if (m_note->property("failure").toBool())
        m_noteRow->hide();
    // An inactive pane clears the preview instead of searching.
    if (m_inputs.active)
        m_replace.preview(m_inputs.query);
    else
        m_replace.clear();
}

void ReplacePane::setNote(const QString& text, bool failure)
{
    m_note->setText(text);
    // refreshPreview reads this property to tell an error note from a run's note.
    m_note->setProperty("failure", failure);
    QPalette p = m_note->palette();
    p.setColor(QPalette::WindowText, failure ? Theme::stateFailed : Theme::inkDim);
    m_note->setPalette(p);
    // An empty text hides the whole row, undo button included.
    m_noteRow->setVisible(!text.isEmpty());
}

QString ReplacePane::noteText() const
{
    // A hidden note reads as empty.
    return m_noteRow->isHidden() ? QString() : m_note->text();
}

void ReplacePane::showPreview()
{
    const QList<ReplaceFile>& files = m_replace.files();
    // setCheckState emits itemChanged while the tree is built; the flag stops onItemChanged from
    // writing those values back into m_replace.
    m_filling = true;
    m_tree->clear();
    QList<QTreeWidgetItem*> tops;
    tops.reserve(files.size());
    for (const ReplaceFile& f : files) {
        auto* top = new QTreeWidgetItem;
        top->setText(0, QStringLiteral("%1 — %2 处 hits").arg(f.rel).arg(f.hits.size()));
        top->setForeground(0, Theme::accent);
        top->setData(0, pathRole, f.path);
        top->setData(0, hitRole, -1);
        // With auto-tristate, a file row's check follows its hits: all checked, none checked, or
        // partly checked.
        top->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        for (int i = 0; i < int(f.hits.size()); ++i) {
            auto* child = new QTreeWidgetItem(top);
            child->setText(0, hitLine(f.hits[i]));
            child->setToolTip(0, hitLine(f.hits[i]));
            child->setData(0, pathRole, f.path);
            child->setData(0, hitRole, i);
            child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
            child->setCheckState(0, m_replace.isChecked(f.path, f.hits[i]) ? Qt::Checked : Qt::Unchecked);
        }
        tops.append(top);
    }
    m_tree->addTopLevelItems(tops);
    m_tree->expandAll();
    m_filling = false;
    // A blank find text, for example "   ", shows the prompt. "No matches" is shown only once
    // m_replace is not busy; while it is busy, the previous note stays.
    if (m_inputs.query.find.trimmed().isEmpty())
        m_empty->setText(QStringLiteral("输入关键词与替换内容 Enter what to find and its replacement"));
    else if (files.isEmpty() && !m_replace.busy())
        m_empty->setText(QStringLiteral("无匹配结果 No matches"));
    // The cast gives both branches one pointer type.
    m_pages->setCurrentWidget(files.isEmpty() ? static_cast<QWidget*>(m_empty) : m_tree);
    showCounts();
}

void ReplacePane::onItemChanged(QTreeWidgetItem* item)
{
    if (m_filling)
        return;
    const QString path = item->data(0, pathRole).toString();
    // -1 marks a file row; 0 or more is the hit's index within its file.
    const int hit = item->data(0, hitRole).toInt();
    for (const ReplaceFile& f : m_replace.files()) {
        if (f.path != path)
            continue;
        // A partly checked file row is a state Qt derives from its hits, so it is ignored. A fully
        // checked or unchecked file row sets every hit in that file; when it follows from its hits
        // all matching, this writes what they already hold.
        if (hit >= 0 && hit < f.hits.size())
            m_replace.setChecked(path, f.hits[hit], item->checkState(0) == Qt::Checked);
        else if (hit < 0 && item->checkState(0) != Qt::PartiallyChecked)
            m_replace.setFileChecked(path, item->checkState(0) == Qt::Checked);
        // Only the first file with this path is updated.
        break;
    }
    showCounts();
}

void ReplacePane::showCounts()
{
    const int hits = m_replace.checkedCount();
    // Also disabled while a run is going, so a second run cannot start.
    m_replaceAll->setEnabled(hits > 0 && !m_replace.running());
    m_replaceAll->setToolTip(QStringLiteral("替换勾选的 %1 处 Replace the %1 checked hits").arg(hits));
}

QCoro::Task<> ReplacePane::replaceAll()
{
    // The pane may be destroyed while awaiting; each resume checks self before touching members.
    QPointer<ReplacePane> self(this);
    const int hits = m_replace.checkedCount();
    const int files = m_replace.checkedFileCount();
    // Checked again here because the coroutine can be started directly, not only from the button.
    if (hits == 0 || m_replace.running())
        co_return;
    // The dialog quotes the query m_replace reports as shown, with counts taken before the dialog
    // opens.
    const TextQuery q = m_replace.shownQuery();
    ConfirmOptions ask;
    ask.title = QStringLiteral("全部替换 Replace All");
    ask.message = QStringLiteral("将“%1”替换为“%2”：共 %3 处，%4 个文件。\n"
                                 "每个文件替换前的内容会记入章节历史，之后可一步撤销。\n"
                                 "Replace %3 hits in %4 files.")
                      .arg(q.find, q.replacement)
                      .arg(hits)
                      .arg(files);
    ask.okText = QStringLiteral("全部替换 Replace All");
    ask.danger = true;
    const bool yes = co_await m_book.dialogs().confirm(ask);
    // A declined dialog, or a pane destroyed while it was open, changes nothing.
    if (!self || !yes)
        co_return;
    // The progress signal fills the bar, and Cancel calls m_replace.cancel().
    m_replaceAll->setEnabled(false);
    m_progressRow->show();
    m_noteRow->hide();
    const ReplaceOutcome out = co_await m_replace.replaceAll();
    if (!self)
        co_return;
    m_progressRow->hide();
    // For example, 5 hits in 2 files with 1 hit skipped give a first line with 5 and 2, then a
    // line naming the skipped file.
    QString note = QStringLiteral("已替换 %1 处，%2 个文件 Replaced %1 hits in %2 files")
                       .arg(out.replaced)
                       .arg(out.changed.size());
    if (out.cancelled)
        note += QStringLiteral("（已取消，其余文件未改动 Cancelled: the other files are untouched）");
    if (out.skipped > 0)
        note += QStringLiteral("\n%1 处因文件在预览后被修改而跳过 %1 hits skipped, their files changed since "
                               "the preview: %2")
                    .arg(out.skipped)
                    .arg(joinedFew(out.skippedIn));
    if (!out.failed.isEmpty())
        note += QStringLiteral("\n未能写入 Not written: %1").arg(joinedFew(out.failed));
    setNote(note, false);
    // Undo is offered only when m_replace reports it can undo this run.
    m_undo->setVisible(m_replace.canUndo());
    // Shows the hits that are left, then tells listeners the run is over.
    previewAgain();
    Q_EMIT runFinished();
}

QCoro::Task<> ReplacePane::undo()
{
    QPointer<ReplacePane> self(this);
    if (!m_replace.canUndo())
        co_return;
    m_undo->hide();
    m_progressRow->show();
    // Shown again after the undo, so the next replace can be cancelled.
    m_cancel->hide(); // an undo is not left half done
    const UndoOutcome out = co_await m_replace.undo();
    if (!self)
        co_return;
    m_progressRow->hide();
    m_cancel->show();
    QString note =
        QStringLiteral("已撤销替换，恢复 %1 个文件 Undone: %1 files restored").arg(out.restored.size());
    if (!out.leftAlone.isEmpty())
        note += QStringLiteral("\n以下文件在替换后又被修改，保持不变 Edited since, left alone: %1")
                    .arg(joinedFew(out.leftAlone));
    if (!out.failed.isEmpty())
        note += QStringLiteral("\n未能恢复 Not restored: %1").arg(joinedFew(out.failed));
    setNote(note, false);
    // Previews the restored files before emitting runFinished.
    previewAgain();
    Q_EMIT runFinished();
}
