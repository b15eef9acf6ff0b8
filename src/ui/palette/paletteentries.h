#pragma once

#include <QList>
#include <QString>

#include <functional>

class AiSettingsStore;
class BookStore;
class PipelineStore;

// One command of the palette.
struct PaletteEntry
{
    QString id;
    QString label;
    QString hint;  // faint, right-aligned; may be empty
    QString group; // the short text in the left column
    std::function<void()> run;
};

// The palette's commands from the stores' state at this moment: one row per
// chapter of the open book (in tree order), then the fixed commands.
// `exportBook` opens the export dialog (the "导出为 docx Export" entry).
QList<PaletteEntry> paletteEntries(BookStore& book, AiSettingsStore& ai, PipelineStore& pipeline,
                                   std::function<void()> exportBook = {});

// The entries matching the query and the selected one among them. The query
// is trimmed and compared, lowercased, as a plain substring of the lowercased
// label; hints and groups are not searched.
class PaletteSelection
{
public:
    // New entries, an empty query and the first entry selected.
    void reset(QList<PaletteEntry> entries);
    void setQuery(const QString& query);
    // The next or previous match, stopping at either end.
    void moveDown();
    void moveUp();
    // Selects the match at `row` when there is one.
    void select(int row);

    const QList<PaletteEntry>& entries() const { return m_entries; }
    // Indexes into entries(), in their order.
    const QList<int>& matches() const { return m_matches; }
    int matchCount() const { return int(m_matches.size()); }
    const PaletteEntry& match(int row) const { return m_entries[m_matches[row]]; }
    int selected() const { return m_selected; }
    // The selected match; nullptr when nothing matches.
    const PaletteEntry* selectedEntry() const;

private:
    void clampSelection();

    QList<PaletteEntry> m_entries;
    QList<QString> m_lowerLabels; // lowercased once per opening, not per keystroke
    QList<int> m_matches;
    QString m_query;
    int m_selected = 0;
};
