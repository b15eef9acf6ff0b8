/*
 * Shows a busy ring, an elapsed-time label and a wrapping hint in one row. A one-second timer,
 * started in the constructor, counts up and rewrites the label for as long as the widget exists.
 */
#include "ui/assistant/waitingindicator.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/shared/label.h"
#include "ui/shared/theme.h"
#include "ui/shared/thememotion.h"

WaitingIndicator::WaitingIndicator(QWidget* parent)
    : QWidget(parent),
      m_count(makeLabel(QString(), Theme::interfaceFont(Theme::textLabel), Theme::inkDim, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    row->addWidget(new BusyRing(this));
    row->addWidget(m_count);
    QLabel* hint = makeLabel(QStringLiteral("（推理模型需先思考，可随时点击停止）"),
                             Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this);
    hint->setWordWrap(true);
    row->addWidget(hint, 1);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &WaitingIndicator::tick);
    m_timer.start();
    m_count->setText(text());
}

QString WaitingIndicator::text() const
{
    // Starts at 0s; after three ticks the count reads 3s.
    return QStringLiteral("思考中… ") + QString::number(m_seconds) + u's';
}

void WaitingIndicator::tick()
{
    ++m_seconds;
    m_count->setText(text());
}
