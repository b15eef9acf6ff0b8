#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QTextEdit;

// The model's reasoning in a reply: a header that opens and closes the body,
// and the text, which follows its end while the reasoning streams ("live").
// It starts open and closes by itself once, when the answer starts.
class ThinkingBlock : public QWidget
{
    Q_OBJECT
public:
    explicit ThinkingBlock(QWidget* parent = nullptr);

    // Shows `text`; a text that extends the shown one is appended.
    void showReasoning(const QString& text, bool live);
    bool isOpen() const { return m_open; }
    bool isLive() const { return m_live; }
    void setOpen(bool open);
    QAbstractButton* header() const;
    QTextEdit* body() const { return m_body; }
    // The body's text as shown (with the caret while live).
    QString shownText() const;

    static constexpr int maxBodyHeight = 192;

private:
    class Header;
    void fitBody();
    void followEnd();

    Header* m_header;
    QTextEdit* m_body;
    QString m_text;
    bool m_live = false;
    bool m_open = true;
    bool m_closedOnce = false;
    bool m_caret = false;
};
