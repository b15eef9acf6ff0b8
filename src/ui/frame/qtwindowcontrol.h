#pragma once

#include <QPointer>
#include <QWidget>

#include "host/windowcommands.h"

// The window commands carried out on a real top-level widget.
class QtWindowControl : public WindowControl
{
public:
    explicit QtWindowControl(QWidget* window) : m_window(window) {}

    std::optional<bool> isMaximized() const override;
    void minimize() override;
    void maximize() override;
    void restore() override;
    void close() override;

private:
    QPointer<QWidget> m_window;
};
