#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// A plain-text label in a theme face and colour whose text cannot be selected.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
