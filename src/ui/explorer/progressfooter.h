#pragma once

#include <QWidget>

// The footer under the trash: a 4 px bar toward the target and the figures
// "12.3w / 30w" (w = 万, ten thousand words).
class ProgressFooter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int footerHeight = 26;

    explicit ProgressFooter(QWidget* parent = nullptr);
    void setFigures(qint64 total, qint64 target);
    QString text() const;
    // The filled share of the bar, 0 to 100.
    double percent() const;

Q_SIGNALS:
    // A click on the footer: the author asks for the writing statistics.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int barWidth() const;

    qint64 m_total = 0;
    qint64 m_target = 0;
};
