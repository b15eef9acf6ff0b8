#pragma once

#include <QColor>
#include <QRectF>

#include "ui/shared/theme.h"

class QPainter;

// A rounded box with a 1 px outline (cards, dialog boxes, menus, welcome buttons),
// the outline drawn inside `rect` on whole pixels.
void paintCard(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border,
               int radius = Theme::radiusCard);
