#pragma once

#include <QByteArray>
#include <QPixmap>

// The window icon from the PNG bytes of the configuration record; a null
// pixmap when they are not a PNG image.
QPixmap windowIconFromPng(const QByteArray& png);
