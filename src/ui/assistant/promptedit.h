#pragma once

#include <QTextEdit>

// The message input: plain text, three rows high when empty, growing with its
// content up to 200 px. Enter sends; Shift+Enter breaks the line.
class PromptEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit PromptEdit(QWidget* parent = nullptr);

    static constexpr int maxHeight = 200;
    static const QString placeholder;

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit();
};
