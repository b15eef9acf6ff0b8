/*
 * Sends a synthetic key press and release to a widget, then runs pending events once.
 */
#include "keystroke.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void keystroke(QWidget* target, bool type)
{
    // Typing sends key code 0 with the character as event text; deleting sends Backspace with no
    // text.
    const int key = type ? 0 : Qt::Key_Backspace;
    const QString text = type ? QStringLiteral("字") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}
