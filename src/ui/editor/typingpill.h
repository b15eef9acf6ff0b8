#pragma once

#include <QWidget>

// "✦ AI 正在输入… 1,234 字", floating centred at the bottom of the visible editor
// while the assistant's write is revealed.
class TypingPill : public QWidget
{
    Q_OBJECT
public:
    static constexpr int bottomGap = 12;

    explicit TypingPill(QWidget* parent);

    void setWords(qint64 words);
    QString text() const { return m_text; }
    // Centres the pill at the bottom of `area` (parent coordinates).
    void place(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
