#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// A box drawn over the window beside the control that opened it, with a
// heading, a scrolling body and an optional footer. A press anywhere outside it
// closes it; presses on the opening control are left to that control, which
// toggles it.
class Popover : public QWidget
{
    Q_OBJECT
public:
    Popover(const QString& heading, int width, double maxHeightShare, QWidget* anchor);
    ~Popover() override;

    enum class Side
    {
        BelowRightAligned, // under the anchor's area, right edges aligned
        AboveLeftAligned   // over the anchor, left edges aligned
    };
    // Opens it beside `area` (a widget whose rectangle it is placed against).
    void open(QWidget* area, Side side);
    void close();
    bool isOpen() const { return isVisible(); }

    QVBoxLayout* body() const { return m_body; }
    void setFooter(const QString& text);
    // Fits the height to the content, within the window share.
    void refit();
    // Shows `rows` as the body, in this order, then fits it. The rows in
    // `gone` are taken out and deleted later, as one may be handling its
    // own click; rows already in place are not moved when the order holds.
    void setRows(const QList<QWidget*>& rows, const QList<QWidget*>& gone);

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_area;
    Side m_side = Side::BelowRightAligned;
    double m_share;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_body;
    QLabel* m_title;
    QLabel* m_footer = nullptr;
    QList<QWidget*> m_rows; // as setRows last placed them
};
