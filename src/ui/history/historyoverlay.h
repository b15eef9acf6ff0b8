#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// A window-covering overlay on a dimmed backdrop holding one box with a
// title and a close button, for the history and review views. Escape, the
// close button and a click on the backdrop close it (it deletes itself).
class HistoryOverlay : public QWidget
{
    Q_OBJECT
public:
    // Covers the window of `host` and follows its size.
    HistoryOverlay(const QString& title, QWidget* host);

    QWidget* box() const { return m_box; }
    // The box's content, below the title row.
    QVBoxLayout* content() const { return m_content; }
    void setTitle(const QString& title);
    // The mark before the title (an icon name; a clock by default).
    void setMark(const QString& icon);
    QPushButton* closeButton() const { return m_close; }

    // Box size: this share of the window, within these limits.
    static constexpr double widthShare = 0.86;
    static constexpr double heightShare = 0.86;
    static constexpr int minWidth = 640;
    static constexpr int maxWidth = 1200;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QWidget* m_box;
    QLabel* m_mark;
    QLabel* m_title;
    QPushButton* m_close;
    QVBoxLayout* m_content;
};

// Gives a push button one of the style's variants ("primary", "ghost", "danger", or "").
void setButtonVariant(QPushButton* button, const QString& variant);
