/*
 * Presents the chapter list to assistive technology as a table whose children are the column
 * headers followed by every row's cells. A factory, installed once, creates ListAccess for each
 * chapter list; ListAccess turns flat child indices into a row and column, header row first, and
 * makes CellAccess objects on demand, registering and caching them until a model change or its own
 * destruction deletes them. Cells read their text from model roles and their geometry from the
 * list's header and cell rects, and watch the list through a QPointer so they turn invalid once it
 * is gone. childIndex uses the same numbering, so the list's focus events name the child
 * ListAccess returns.
 */
#include "ui/stats/chapterlistaccess.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include "ui/stats/chapterlist.h"
#include "ui/stats/chaptertable.h"

namespace {

// Column count taken from the model.
constexpr int columns = ChapterStatsModel::Columns;
// Child indices shift rows by one, so the header takes the first columns indices.
constexpr int headerRow = -1;

class ListAccess;

// One cell of the list, or a column's header (row -1).
class CellAccess : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    CellAccess(ChapterList* list, int row, int column) : m_list(list), m_row(row), m_column(column) {}

    bool isValid() const override
    {
        // The header row passes the row test, while rows past the count after a reset fail it.
        return m_list && m_row < m_list->model()->rowCount() && m_column >= 0 && m_column < columns;
    }
    // Cells are not objects of their own.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    // The list's interface, which the installed factory makes a ListAccess.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const ChapterStatsModel& model = *m_list->model();
        // A header cell has only a name.
        if (m_row == headerRow)
            return t == QAccessible::Name
                       ? model.headerData(m_column, Qt::Horizontal, Qt::DisplayRole).toString()
                       : QString();
        const QModelIndex index = model.index(m_row, m_column);
        switch (t) {
        case QAccessible::Name:
            // The spoken name comes from its own model role; the description reuses the tooltip
            // explaining an estimated share.
            return index.data(Qt::AccessibleTextRole).toString();
        case QAccessible::Description:
            return index.data(Qt::ToolTipRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect local;
        if (m_row == headerRow) {
            const QRect header = m_list->headerRect();
            // The same integer split as the list's columnLeft, since the header is as wide as the
            // body.
            const int left = header.width() * m_column / columns;
            local = QRect(left, 0, header.width() * (m_column + 1) / columns - left, header.height());
        } else {
            local = m_list->cellRect(m_row, m_column);
        }
        // In screen coordinates; empty while the cell is scrolled out of sight.
        return local.isEmpty() ? QRect() : QRect(m_list->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        return m_row == headerRow ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        // Header cells are neither selectable nor focusable.
        if (m_row != headerRow) {
            s.selectable = true;
            s.selected = isSelected();
            s.focusable = true;
            // Focused only when its row is current and the list holds the keyboard focus.
            s.focused = s.selected && m_list->hasFocus();
        }
        // A row scrolled out of the list's sight.
        s.invisible = rect().isEmpty();
        // Offscreen follows the same test as invisible.
        s.offscreen = s.invisible;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                    : nullptr;
    }

    // Selection is the list's current row; headers are never selected.
    bool isSelected() const override { return m_row != headerRow && m_list && m_list->currentRow() == m_row; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<ChapterList> m_list;
    int m_row;
    int m_column;
};

// The list as a table: the header row's cells come first, then the rows'.
class ListAccess : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit ListAccess(ChapterList* list) : QAccessibleWidget(list, QAccessible::Table) {}
    ~ListAccess() override { forgetCells(); }

    ChapterList* list() const { return static_cast<ChapterList*>(widget()); }

    // The cell's interface, made once and kept until the rows change.
    QAccessibleInterface* cell(int row, int column) const
    {
        // The header row is allowed; anything outside the table gives no cell.
        if (row < headerRow || row >= rowCount() || column < 0 || column >= columns)
            return nullptr;
        // The same numbering as childIndex: with four columns, row 2 column 1 is 13.
        const int key = (row + 1) * columns + column;
        if (const auto it = m_cells.constFind(key); it != m_cells.cend())
            return QAccessible::accessibleInterface(*it);
        auto* made = new CellAccess(list(), row, column);
        // Registered so it can be found again by id; the ids stay in the cache until forgetCells
        // deletes them.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    // The header row plus every model row.
    int childCount() const override { return (rowCount() + 1) * columns; }
    QAccessibleInterface* child(int index) const override
    {
        // With four columns, index 5 is row 0, column 1, and indices 0 to 3 are the header.
        return index < 0 ? nullptr : cell(index / columns - 1, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Foreign interfaces and cells of another list give -1.
        const auto* cell = child ? dynamic_cast<const CellAccess*>(child) : nullptr;
        return cell && cell->parent() == this
                   ? ChapterListAccess::childIndex(cell->rowIndex(), cell->columnIndex())
                   : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = list()->mapFromGlobal(QPoint(x, y));
        if (list()->headerRect().contains(local))
            return cell(headerRow, local.x() * columns / std::max(1, list()->headerRect().width()));
        const int row = list()->rowAt(local);
        // A point outside every row (-1) skips the loop.
        for (int column = 0; row >= 0 && column < columns; ++column)
            if (list()->cellRect(row, column).contains(local))
                return cell(row, column);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // The first cell of the current row, matching the focus event setCurrentRow sends.
        return list()->hasFocus() && list()->currentRow() >= 0 ? cell(list()->currentRow(), 0) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // Header cells are not reachable as table cells by row.
        return row >= 0 ? cell(row, column) : nullptr;
    }
    // At most one row is ever selected.
    int selectedCellCount() const override { return selectedRowCount() * columns; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows())
            for (int column = 0; column < columns; ++column)
                cells.append(cell(row, column));
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return list()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return list()->currentRow() >= 0 ? 1 : 0; }
    int columnCount() const override { return columns; }
    int rowCount() const override { return int(list()->model()->rowCount()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        return list()->currentRow() >= 0 ? QList<int>{list()->currentRow()} : QList<int>{};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return row >= 0 && row == list()->currentRow(); }
    bool selectRow(int row) override
    {
        list()->setCurrentRow(row);
        // False when clamping moved the row, as for a row past the last one.
        return list()->currentRow() == row;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override
    {
        // Unselecting a row that is not current changes nothing yet still reports success.
        if (row == list()->currentRow())
            list()->setCurrentRow(-1);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override
    {
        // The list only ever changes whole: every cell is made anew.
        forgetCells();
    }

private:
    void forgetCells()
    {
        // Deleting by id drops each registration, so cell() registers fresh cells for the new
        // rows.
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    // Mutable so the const cell() can fill the cache; keyed as childIndex numbers children.
    mutable QHash<int, QAccessible::Id> m_cells;
};

QList<QAccessibleInterface*> CellAccess::columnHeaderCells() const
{
    if (!isValid() || m_row == headerRow)
        return {};
    // Holds because the factory gives the list a ListAccess.
    auto* table = static_cast<ListAccess*>(parent());
    return {table->cell(headerRow, m_column)};
}

QAccessibleInterface* makeAccess(const QString& className, QObject* object)
{
    // Only chapter list widgets get a table interface; everything else is left to other factories.
    if (className == QLatin1String("ChapterList") && object && object->isWidgetType())
        return new ListAccess(static_cast<ChapterList*>(object));
    return nullptr;
}

} // namespace

namespace ChapterListAccess {

void install()
{
    // A function-local static, so the factory is installed once even with many lists.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccess);
        return true;
    }();
    Q_UNUSED(installed);
}

int childIndex(int row, int column)
{
    // Header cells map to indices 0 to columns - 1, rows follow.
    return (row + 1) * columns + column;
}

} // namespace ChapterListAccess
