#include "ui/assistant/actionrow.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/shared/label.h"
#include "ui/shared/theme.h"

ActionRow::ActionRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
}

void ActionRow::setLead(const QString& text)
{
    if (!m_lead) {
        m_lead = makeLabel(text, Theme::interfaceFont(Theme::textCaption), Theme::inkDim, this);
        m_layout->insertWidget(0, m_lead);
    }
    m_lead->setText(text);
}

void ActionRow::addWidget(QWidget* widget)
{
    widget->setParent(this);
    m_layout->insertWidget(m_layout->count() - 1, widget);
}
