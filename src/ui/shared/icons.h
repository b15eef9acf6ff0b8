#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

// The line icons (assets/icons/<name>.svg: 24-unit grid, 1.5-unit round strokes,
// drawn in currentColor), rendered in any colour at any size. Names:
//   save feather folder-open document workflow gear folder clock plus sparkle
//   microphone command menu chevron-down chevron-up chevron-right play stop check
//   cross pencil arrow-up download swap copy chat minimize maximize restore book
//   scissors scissors-cut bin undo magnifier target bold italic underline
//   clipboard archive brain refresh quote insert
namespace Icons {

QStringList names();
bool exists(const QString& name);

// How many rendered icons are kept; the least recently used go first.
inline constexpr int cacheLimit = 256;

// The icon at `size` logical px in `colour`, rendered for `devicePixelRatio`
// (the application's when 0). Cached; an unknown name gives a null pixmap.
QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio = 0);
// The number of rendered icons in the cache now (at most cacheLimit).
int cachedPixmaps();

// A QIcon for buttons: `colour` normally, `disabled` for the disabled state.
QIcon icon(const QString& name, int size, const QColor& colour, const QColor& disabled = QColor());

// Draws the icon into `rect` (square) at the painter's device pixel ratio.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour);

// The icons' shapes drawn in an earlier run, kept in `file`, so that a start
// draws none of them from its SVG again (drawing the first frame's icons
// cost several milliseconds). A file written for other icon sources, or one
// that is damaged, is ignored. Answers how many shapes were read.
int loadShapes(const QString& file);
// Writes the shapes drawn so far to `file` unless it exists and no shape was
// drawn from its SVG since the last save; answers whether the file holds them.
bool saveShapes(const QString& file);

} // namespace Icons
