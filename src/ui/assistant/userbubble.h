#pragma once

#include <QStringList>

#include "ui/assistant/messageview.h"

class QLabel;
class QHBoxLayout;

// The author's message: a bubble at the right, the text as typed, and under
// it a tag for each context snippet sent with it.
class UserBubble : public MessageView
{
    Q_OBJECT
public:
    explicit UserBubble(QWidget* parent = nullptr);

    void show(const ChatMessage& message, const MessageContext& context) override;
    QString text() const;
    QStringList tags() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Bubble;
    Bubble* m_bubble;
    QLabel* m_text;
    QWidget* m_tagRow;
    QHBoxLayout* m_tags;
    QStringList m_context;
};
