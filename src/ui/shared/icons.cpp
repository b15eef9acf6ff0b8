/*
 * Loads the SVG icons from the compiled resources once, renders an icon at a device-pixel size
 * into a coverage image (its shape) and tints a copy of that shape with a colour to make a pixmap.
 * Shapes and tinted pixmaps live in two bounded caches keyed by strings; pixmap() goes through
 * shape(), which reads sources(). icon() wraps a name in an engine that calls pixmap() at paint
 * time, so its colour is resolved again on each paint. loadShapes() and saveShapes() keep the
 * shape cache in a file headed by a magic number, a version and a hash of every source, so shapes
 * drawn from other sources are refused.
 */
#include "ui/shared/icons.h"

#include <QCache>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/shared/theme.h"

// The icons are compiled into this static library; referencing the resource's
// initialiser keeps the linker from dropping it.
static void initIconResources()
{
    // Called from this function outside namespace Icons, since Q_INIT_RESOURCE cannot be used
    // inside a namespace.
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
    // Read once on first use, with the resources registered first; a name whose file does not open
    // is left out, so exists() is false for it and pixmap() and icon() give null results.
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
    // This order also orders the sources fingerprint, so reordering the list makes an existing
    // shapes file be refused.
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

QCache<QString, QImage>& shapes()
{
    // insert() uses the default cost of 1 here, so cacheLimit caps the number of shapes; the cache
    // owns them and deletes them on eviction.
    static QCache<QString, QImage> cache(cacheLimit);
    return cache;
}

// Whether a shape was drawn since the shapes were loaded or saved.
bool shapesChanged = false;

QString shapeKey(const QString& name, int device)
{
    // "name|device", for example "check|24"; saveShapes() keeps only the part before the bar, and
    // loadShapes() rebuilds the key from the name and the stored size.
    return QStringLiteral("%1|%2").arg(name).arg(device);
}

// The icon's shape at a size, drawn once from its SVG; colours are laid over it.
QImage shape(const QString& name, int device)
{
    const QString key = shapeKey(name, device);
    if (const QImage* cached = shapes().object(key))
        return *cached;
    const auto source = sources().constFind(name);
    // An unknown name gives a null image, which pixmap() passes on as a null pixmap.
    if (source == sources().constEnd())
        return {};
    QByteArray svg = *source;
    svg.replace("currentColor", "#000000"); // only the coverage counts
    QSvgRenderer renderer(svg);
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    // Cleared to transparent first, so pixels the SVG does not cover keep zero alpha.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, device, device));
    }
    // The cache keeps its own copy; shapesChanged tells saveShapes() there is something new to
    // write.
    shapes().insert(key, new QImage(image));
    shapesChanged = true;
    return image;
}

QCache<QString, QPixmap>& pixmaps()
{
    // Bounded: a colour in transition asks for a new shade every frame.
    static QCache<QString, QPixmap> cache(cacheLimit);
    return cache;
}

} // namespace

QPixmap pixmap(const QString& name, int size, const QColor& given, qreal devicePixelRatio)
{
    // A colour kept from before a palette switch is drawn in the palette on screen.
    const QColor colour = Theme::live(given);
    // A ratio of zero or less means the application's, or 1.0 when there is no application object.
    if (devicePixelRatio <= 0)
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    if (size <= 0 || !exists(name))
        return {};
    // Name, logical size, colour and ratio all form the key: one icon at 16 px in two colours at
    // ratios 1 and 2 makes four entries.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(name).arg(size).arg(colour.rgba()).arg(devicePixelRatio);
    if (const QPixmap* cached = pixmaps().object(key))
        return *cached;

    // Rounded up: 16 px at ratio 1.5 is 24 device pixels, and 15 px at 1.5 is 22.5, so 23.
    const int device = int(std::ceil(size * devicePixelRatio));
    QImage image = shape(name, device);
    if (image.isNull())
        return {};
    {
        // The SVGs draw in currentColor; any colour of the shape is replaced by `colour`
        // (alpha included), keeping the shape's coverage.
        QPainter painter(&image);
        // SourceIn keeps each pixel's coverage from the shape: an edge pixel at alpha 128 becomes
        // the colour at about half the colour's alpha.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // With the ratio set, the 24 device-pixel pixmap of the example above draws as 16 logical
    // pixels.
    result.setDevicePixelRatio(devicePixelRatio);
    pixmaps().insert(key, new QPixmap(result));
    return result;
}

int cachedPixmaps()
{
    // The number of tinted pixmaps held now, at most cacheLimit.
    return int(pixmaps().count());
}

namespace {

// Renders the icon when it is drawn, so that a button's icon follows a
// palette switch.
class LineIconEngine : public QIconEngine
{
public:
    LineIconEngine(QString name, int size, QColor colour, QColor disabled)
        : m_name(std::move(name)), m_size(size), m_colour(colour), m_disabled(disabled)
    {
    }

    QIconEngine* clone() const override { return new LineIconEngine(*this); }
    QString key() const override { return QStringLiteral("zentora-line-icon"); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Never reports more than the icon's own size or more than was asked for.
        return QSize(m_size, m_size).boundedTo(size);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Scale 1.0: one device pixel per logical pixel.
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // The side is the smallest of the icon's size and the asked width and height, so the
        // engine never scales an icon up.
        const int side = std::min({m_size, size.width(), size.height()});
        return Icons::pixmap(m_name, side, colourFor(mode), scale);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const int side = std::min({m_size, rect.width(), rect.height()});
        // Centres the square in rect: a 16 px icon in a 24 x 20 rect lands at offset (4, 2).
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0,
                            side, side);
        Icons::paint(*painter, square, m_name, colourFor(mode));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }

private:
    QColor colourFor(QIcon::Mode mode) const
    {
        // The disabled colour applies only if a valid one was given; otherwise a disabled icon
        // keeps the normal colour.
        return mode == QIcon::Disabled && m_disabled.isValid() ? m_disabled : m_colour;
    }

    QString m_name;
    int m_size;
    QColor m_colour;
    QColor m_disabled;
};

} // namespace

QIcon icon(const QString& name, int size, const QColor& colour, const QColor& disabled)
{
    if (size <= 0 || !exists(name))
        return {};
    // QIcon takes ownership of the engine; nothing is rendered until the icon is drawn.
    return QIcon(new LineIconEngine(name, size, colour, disabled));
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour)
{
    // The painter's device ratio gives full-resolution pixels on dense screens; without a device
    // it is 1.0.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The shorter side, rounded; the pixmap is drawn from rect's top-left corner, not centred in
    // it.
    const int size = int(std::lround(std::min(rect.width(), rect.height())));
    const QPixmap pm = pixmap(name, size, colour, dpr);
    if (!pm.isNull())
        painter.drawPixmap(QPointF(rect.x(), rect.y()), pm);
}

namespace {

constexpr quint32 shapesMagic = 0x5a495348; // "ZISH"
constexpr quint32 shapesVersion = 1;
constexpr int largestShape = 512;                      // device pixels a side
constexpr qint64 largestShapesFile = 16 * 1024 * 1024; // far above cacheLimit shapes of icon size

// The sources the shapes were drawn from: shapes of other icons are not these.
QByteArray sourcesFingerprint()
{
    // SHA-256 over each name followed by its SVG bytes, in names() order; a changed, added or
    // reordered icon gives a different result.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : names()) {
        hash.addData(name.toUtf8());
        hash.addData(sources().value(name));
    }
    return hash.result();
}

} // namespace

int loadShapes(const QString& file)
{
    QFile in(file);
    // A file over the size cap is refused before anything is read.
    if (!in.open(QIODevice::ReadOnly) || in.size() > largestShapesFile)
        return 0;
    QDataStream stream(&in);
    // The stream version is fixed here and in saveShapes(), so both sides use one encoding.
    stream.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    QByteArray fingerprint;
    quint32 count = 0;
    stream >> magic >> version;
    // The magic and version come first, so an unrelated or older file stops here.
    if (magic != shapesMagic || version != shapesVersion)
        return 0;
    stream >> fingerprint >> count;
    // Shapes drawn from other sources, a read error or more entries than the cache holds refuse
    // the whole file.
    if (stream.status() != QDataStream::Ok || fingerprint != sourcesFingerprint() || count > cacheLimit)
        return 0;
    QList<std::pair<QString, QImage>> read;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        qint32 device = 0;
        QByteArray pixels;
        stream >> name >> device >> pixels;
        if (stream.status() != QDataStream::Ok || !exists(name) || device <= 0 || device > largestShape ||
            pixels.size() != qsizetype(device) * device * 4)
            return 0; // damaged: every shape is drawn afresh
        QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
        // Copied row by row into the image's scan lines.
        for (int y = 0; y < device; ++y)
            std::memcpy(image.scanLine(y), pixels.constData() + qsizetype(y) * device * 4,
                        size_t(device) * 4);
        read.append({shapeKey(name, device), std::move(image)});
    }
    // Shapes are inserted only after the whole file has been read, so a damaged entry leaves the
    // cache as it was; a key already cached keeps its image.
    for (auto& [key, image] : read) {
        if (!shapes().contains(key))
            shapes().insert(key, new QImage(std::move(image)));
    }
    // The number read, which counts shapes that were already cached; shapesChanged is left alone,
    // so shapes read from a file alone cause no rewrite.
    return int(read.size());
}

bool saveShapes(const QString& file)
{
    // Nothing drawn since the last load or save, with the file present, leaves nothing new to
    // write.
    if (!shapesChanged && QFile::exists(file))
        return true;
    // QSaveFile writes to the side and replaces the file only on commit(), so a failed save leaves
    // the previous file whole.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&out);
    stream.setVersion(QDataStream::Qt_6_4);
    const QStringList keys = shapes().keys();
    // The header is written in the order loadShapes() reads and checks it.
    stream << shapesMagic << shapesVersion << sourcesFingerprint() << quint32(keys.size());
    for (const QString& key : keys) {
        const QImage* image = shapes().object(key);
        // Shapes are square, so the width is the device size.
        const int device = image->width();
        QByteArray pixels;
        pixels.reserve(qsizetype(device) * device * 4);
        for (int y = 0; y < device; ++y)
            pixels.append(reinterpret_cast<const char*>(image->constScanLine(y)), qsizetype(device) * 4);
        // Only the name part of the key is stored, followed by the size and the raw premultiplied
        // pixels.
        stream << key.section(QLatin1Char('|'), 0, 0) << qint32(device) << pixels;
    }
    if (stream.status() != QDataStream::Ok || !out.commit())
        return false;
    // Cleared only after a successful commit, so a failed save is tried again next time.
    shapesChanged = false;
    return true;
}

} // namespace Icons
