#pragma once

#include <QAbstractItemDelegate>
#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

class QModelIndex;

// Where the parts of a tree row lie, for painting and for hit tests.
namespace ExplorerRow {

inline constexpr int height = 22; // 11 px text with 3 px above and below, room for a 14 px icon
inline constexpr int indentBase = 4;
inline constexpr int indentStep = 12;
inline constexpr int chevron = 12;
inline constexpr int icon = 14;
inline constexpr int dot = 6;
inline constexpr int outsideMark = 11;
inline constexpr int button = 16;
inline constexpr int rightPadding = 6;

// A button shown while the row is hovered.
struct Button
{
    QString id; // "new" (root), "new-subfolder", "new-chapter", "new-chapter-here"
    QString icon;
    QString tooltip;
    QRect rect;
};

// The parts of the row `index` drawn at `rect`; empty rectangles for parts it lacks.
struct Parts
{
    QRect chevron;
    QRect icon;
    QRect name;
    QRect dot;             // entries whose status is not "draft"
    QRect outside;         // entries that lead out of the book
    QRect count;           // entries with words, while not hovered
    QList<Button> buttons; // while hovered
};
Parts parts(const QModelIndex& index, const QRect& rect, bool hovered);

// The colour of a status mark; a value outside the four has none (transparent).
QColor statusColour(const QString& status);

// The tooltip of the mark on an entry that leads out of the book.
inline const QString outsideTooltip = QStringLiteral("链接指向作品之外 Link leads outside the book");

} // namespace ExplorerRow

// Paints a tree row: chevron, icon, elided name, status dot, the mark of an
// entry leading out of the book, count, and while hovered the row's buttons.
// Tooltips of the dot, the mark and the buttons come from here.
class ExplorerDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    // The row under the pointer (-1 for none): its count gives way to its buttons.
    void setHoveredRow(int row) { m_hovered = row; }
    int hoveredRow() const { return m_hovered; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tooltip for `pos` inside the row at `rect`, "" where the row has none.
    static QString tooltipAt(const QModelIndex& index, const QRect& rect, QPoint pos, bool hovered);

private:
    void paintRoot(QPainter& p, const QRect& rect, const QModelIndex& index, bool hovered) const;
    void paintEntry(QPainter& p, const QRect& rect, const QModelIndex& index, bool hovered) const;
    static void paintButtons(QPainter& p, const QList<ExplorerRow::Button>& buttons);

    int m_hovered = -1;
};
