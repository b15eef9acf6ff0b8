#include "ui/shared/icons.h"

#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The icons are compiled into this static library; referencing the resource's
// initialiser keeps the linker from dropping it.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace Icons {

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/zentora/icons/%1.svg").arg(name);
}

const QHash<QString, QByteArray>& sources()
{
    static const QHash<QString, QByteArray> svgs = [] {
        initIconResources();
        QHash<QString, QByteArray> map;
        for (const QString& name : names()) {
            QFile file(resourcePath(name));
            if (file.open(QIODevice::ReadOnly))
                map.insert(name, file.readAll());
        }
        return map;
    }();
    return svgs;
}

} // namespace

QStringList names()
{
    return {QStringLiteral("archive"),       QStringLiteral("arrow-up"),   QStringLiteral("bin"),
            QStringLiteral("bold"),          QStringLiteral("book"),       QStringLiteral("brain"),
            QStringLiteral("chat"),          QStringLiteral("check"),      QStringLiteral("chevron-down"),
            QStringLiteral("chevron-right"), QStringLiteral("chevron-up"), QStringLiteral("clipboard"),
            QStringLiteral("clock"),         QStringLiteral("command"),    QStringLiteral("copy"),
            QStringLiteral("cross"),         QStringLiteral("document"),   QStringLiteral("download"),
            QStringLiteral("feather"),       QStringLiteral("folder"),     QStringLiteral("folder-open"),
            QStringLiteral("gear"),          QStringLiteral("insert"),     QStringLiteral("italic"),
            QStringLiteral("link-out"),      QStringLiteral("magnifier"),  QStringLiteral("maximize"),
            QStringLiteral("menu"),          QStringLiteral("microphone"), QStringLiteral("minimize"),
            QStringLiteral("pencil"),        QStringLiteral("play"),       QStringLiteral("plus"),
            QStringLiteral("quote"),         QStringLiteral("refresh"),    QStringLiteral("restore"),
            QStringLiteral("save"),          QStringLiteral("scissors"),   QStringLiteral("scissors-cut"),
            QStringLiteral("sparkle"),       QStringLiteral("stop"),       QStringLiteral("swap"),
            QStringLiteral("target"),        QStringLiteral("underline"),  QStringLiteral("undo"),
            QStringLiteral("workflow")};
}

bool exists(const QString& name)
{
    return sources().contains(name);
}

namespace {

// The icon's shape at a size, drawn once from its SVG; colours are laid over it.
QImage shape(const QString& name, int device)
{
    static QCache<QString, QImage> shapes(cacheLimit);
    const QString key = QStringLiteral("%1|%2").arg(name).arg(device);
    if (const QImage* cached = shapes.object(key))
        return *cached;
    const auto source = sources().constFind(name);
    if (source == sources().constEnd())
        return {};
    QByteArray svg = *source;
    svg.replace("currentColor", "#000000"); // only the coverage counts
    QSvgRenderer renderer(svg);
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, device, device));
    }
    shapes.insert(key, new QImage(image));
    return image;
}

QCache<QString, QPixmap>& pixmaps()
{
    // Bounded: a colour in transition asks for a new shade every frame.
    static QCache<QString, QPixmap> cache(cacheLimit);
    return cache;
}

} // namespace

QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 0)
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    if (size <= 0 || !exists(name))
        return {};
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(name).arg(size).arg(colour.rgba()).arg(devicePixelRatio);
    if (const QPixmap* cached = pixmaps().object(key))
        return *cached;

    const int device = int(std::ceil(size * devicePixelRatio));
    QImage image = shape(name, device);
    if (image.isNull())
        return {};
    {
        // The SVGs draw in currentColor; any colour of the shape is replaced by `colour`
        // (alpha included), keeping the shape's coverage.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    pixmaps().insert(key, new QPixmap(result));
    return result;
}

int cachedPixmaps()
{
    return int(pixmaps().count());
}

QIcon icon(const QString& name, int size, const QColor& colour, const QColor& disabled)
{
    QIcon result;
    result.addPixmap(pixmap(name, size, colour), QIcon::Normal);
    if (disabled.isValid())
        result.addPixmap(pixmap(name, size, disabled), QIcon::Disabled);
    return result;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int size = int(std::lround(std::min(rect.width(), rect.height())));
    const QPixmap pm = pixmap(name, size, colour, dpr);
    if (!pm.isNull())
        painter.drawPixmap(QPointF(rect.x(), rect.y()), pm);
}

} // namespace Icons
