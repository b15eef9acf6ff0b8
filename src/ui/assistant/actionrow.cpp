/*
 * Lays out its widgets through a FlowLayout with spacing 4; the lead label is created on the first
 * setLead and inserted at index 0, ahead of the widgets added later.
 */
#include "ui/assistant/actionrow.h"

#include "ui/assistant/flowlayout.h"
#include <QLabel>

#include "ui/shared/label.h"
#include "ui/shared/theme.h"

ActionRow::ActionRow(QWidget* parent) : QWidget(parent), m_layout(new FlowLayout(this, 4)) {}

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
    m_layout->addWidget(widget);
}
