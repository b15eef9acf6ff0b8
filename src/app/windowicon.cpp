#include "windowicon.h"

#include <QBuffer>
#include <QImageReader>

QPixmap windowIconFromPng(const QByteArray& png)
{
    // Only the built-in PNG reader: letting Qt detect the format instead
    // loads every image-format plug-in before the first frame.
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
