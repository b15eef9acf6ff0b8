#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

#include "ui/shared/popupmenu.h"

// Input as the author gives it, for tests that drive real widgets.
namespace WidgetInput {

// Types `text` as the keyboard does, one character at a time (Chinese included).
inline void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Moves to and clicks the entry `id` of an open menu; false when it has none.
inline bool choose(MenuPanel* panel, const QString& id)
{
    for (int i = 0; panel && i < int(panel->entries().size()); ++i) {
        if (panel->entries()[std::size_t(i)].id == id) {
            const QPoint at = panel->entryRect(i).center();
            QTest::mouseMove(panel, at);
            QTest::mouseClick(panel, Qt::LeftButton, {}, at);
            return true;
        }
    }
    return false;
}

} // namespace WidgetInput
