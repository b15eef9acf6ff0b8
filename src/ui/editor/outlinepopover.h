#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

struct OutlineEntry
{
    QString path;
    QString name; // display name
    QString rel;
    bool operator==(const OutlineEntry&) const = default;
};

// The book's chapters in tree order, floating over the editor's top left.
class OutlinePopover : public QWidget
{
    Q_OBJECT
public:
    static constexpr int popoverWidth = 240;
    static constexpr QPoint offset = QPoint(24, 40);

    explicit OutlinePopover(QWidget* parent);

    void setEntries(const QList<OutlineEntry>& entries);
    const QList<OutlineEntry>& entries() const { return m_entries; }
    // Puts the popover at `offset` from `area`, the top left of the editor area
    // under the breadcrumb bar (in the parent's coordinates), no taller than
    // `maxHeight` (60 % of the window's height).
    void place(QPoint area, int maxHeight);

Q_SIGNALS:
    void chosen(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Entry;
    QList<OutlineEntry> m_entries;
    bool m_filled = false;
    QWidget* m_list;
    QVBoxLayout* m_layout;
};
