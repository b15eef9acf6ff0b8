#pragma once

#include <QList>
#include <QPoint>
#include <QWidget>

#include "workspace/trash.h"

class QAbstractButton;
class QScrollArea;
class TrashList;

// The trash below the tree: a header with the count of the last loaded list,
// and while open the entries (newest first) with restore and delete-forever
// buttons, or "empty", and the empty-trash button. It shows the list it is
// given and reports the author's requests.
class TrashSection : public QWidget
{
    Q_OBJECT
public:
    explicit TrashSection(QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    const QList<TrashEntry>& entries() const { return m_entries; }
    void setEntries(QList<TrashEntry> entries);

    // The most the section may take, header included; the list scrolls beyond it.
    void setHeightLimit(int px);

    QAbstractButton* header() const;
    TrashList* list() const { return m_list; }

Q_SIGNALS:
    void toggleRequested();
    void restoreRequested(const TrashEntry& entry);
    void purgeRequested(const TrashEntry& entry);
    void emptyRequested();

private:
    class Header;
    void fitList();

    bool m_open = false;
    int m_limit = QWIDGETSIZE_MAX;
    QList<TrashEntry> m_entries;
    Header* m_header;
    QScrollArea* m_scroll;
    TrashList* m_list;
};

// The painted rows of the open trash.
class TrashList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 22;

    explicit TrashList(QWidget* parent = nullptr);
    void setEntries(const QList<TrashEntry>* entries);

    // Where to click, in this widget's coordinates: a row's hover button
    // ("restore" or "purge") and the empty-trash button; null when absent.
    QPoint buttonCentre(int row, const QString& id) const;
    QPoint emptyButtonCentre() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void restoreRequested(int row);
    void purgeRequested(int row);
    void emptyRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Button
    {
        QString id;
        QString icon;
        QString tooltip;
        QRect rect;
    };
    QList<Button> buttons(int row) const;
    QRect rowRect(int row) const;
    QRect emptyButtonRect() const;
    int rowAt(QPoint pos) const;

    const QList<TrashEntry>* m_entries = nullptr;
    int m_hovered = -1;
    bool m_pressed = false;
};
