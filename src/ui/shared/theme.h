#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

// The one look of the program: named colours, faces, sizes, radii, shadows and
// motion. Widgets take every colour and size the theme names from here.
namespace Theme {

constexpr QColor rgb(unsigned hex, int alpha = 255)
{
    return QColor(int((hex >> 16) & 0xff), int((hex >> 8) & 0xff), int(hex & 0xff), alpha);
}

// Colour tokens.
inline constexpr QColor inkBg = rgb(0x141416);
inline constexpr QColor inkPanel = rgb(0x1a1a1e);
inline constexpr QColor inkRaised = rgb(0x202024);
inline constexpr QColor inkHover = rgb(0x26262b);
inline constexpr QColor inkActive = rgb(0x2d2d33);
inline constexpr QColor inkBorder = rgb(0x2a2a30);
inline constexpr QColor inkText = rgb(0xd6d6dc);
inline constexpr QColor inkDim = rgb(0x8b8b95);
inline constexpr QColor inkFaint = rgb(0x5c5c66);
inline constexpr QColor accent = rgb(0x8b5cf6);
inline constexpr QColor accentDim = rgb(0x6d44c9);
inline constexpr QColor accentSoft = rgb(0x8b5cf6, 0x26);
inline constexpr QColor stateDone = rgb(0x22c55e);
inline constexpr QColor stateFailed = rgb(0xef4444);
inline constexpr QColor stateRunning = rgb(0xf59e0b);
inline constexpr QColor statePending = rgb(0x5c5c66);
inline constexpr QColor white = rgb(0xffffff);
inline constexpr QColor backdrop = rgb(0x000000, 0x80);
inline constexpr QColor scrollThumb = rgb(0x2d2d33);
inline constexpr QColor scrollThumbHover = rgb(0x3a3a42);
// Selected manuscript text.
inline constexpr QColor selection = rgb(0x8b5cf6, 0x59);
// Drawn 2 px wide around a focused field.
inline constexpr QColor focusRing = rgb(0x8b5cf6, 77);

// A token at a fraction of its own strength (accent at 40 %, ink-border at 50 %, …).
QColor alpha(const QColor& token, double fraction);
// "#rrggbb" or "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& colour);

// Text sizes in px.
inline constexpr int textXs = 9;
inline constexpr int textSm = 10;
inline constexpr int textCaption = 11;
inline constexpr int textLabel = 12;
inline constexpr int textBase = 13;
inline constexpr int textMd = 14;
inline constexpr int textLg = 15;
inline constexpr int textXl = 16;
inline constexpr int textManuscript = 17;
inline constexpr int textHero = 18;
inline constexpr double lineHeightManuscript = 1.9;
inline constexpr double lineHeightRelaxed = 1.625;
// Letter spacing of small capital headings, as a fraction of the size.
inline constexpr double spacingWide = 0.05;
inline constexpr double spacingWidest = 0.1;

// Corner radii in px.
inline constexpr int radiusMark = 2;
inline constexpr int radiusControl = 4;
inline constexpr int radiusMenu = 6;
inline constexpr int radiusCard = 8;

// Frame sizes shared by several widgets.
inline constexpr int titleBarHeight = 36;
inline constexpr int statusBarHeight = 24;
inline constexpr int activityBarWidth = 44;
inline constexpr int scrollBarWidth = 8;
inline constexpr int scrollThumbMinLength = 24;
inline constexpr int resizeHandleThickness = 3;
inline constexpr int focusRingWidth = 2;

// Motion.
inline constexpr int transitionMs = 150;
inline constexpr int pulseMs = 2000;
inline constexpr int spinMs = 1000;
// cubic-bezier(0.4, 0, 0.2, 1) for colour, opacity and movement changes.
QEasingCurve standardEasing();
// cubic-bezier(0.4, 0, 0.6, 1) for the pulse.
QEasingCurve pulseEasing();

// Face preference lists; the Noto CJK faces follow as the Linux fallback for Chinese.
QStringList interfaceFamilies();
QStringList manuscriptFamilies();
QStringList monospaceFamilies();

// A face at a pixel size and CSS weight (400, 500, 600, 700), optionally letter-spaced
// by a fraction of the size (spacingWide, spacingWidest).
QFont interfaceFont(int px = textBase, int weight = 400, double letterSpacing = 0);
QFont manuscriptFont(int px = textManuscript);
QFont monospaceFont(int px = textSm, int weight = 400);

// The style sheet font-family value of a preference list.
QString cssFamilies(const QStringList& families);

enum class Shadow
{
    Large,   // pop-up menus, dialogs, palette
    Medium,  // drop-down lists and pop-overs
    Floating // floating status chips
};
// Gives a widget its drop shadow (a QGraphicsDropShadowEffect owned by the widget).
void applyShadow(QWidget* widget, Shadow shadow);

// Sets the colour of a widget's text (label text, line edit text) through its palette.
void setTextColor(QWidget* widget, const QColor& colour);

// The application style sheet, generated from the tokens above: the controls a
// palette cannot dress and the frame's surfaces (Panel). Widgets paint only what
// a style sheet cannot draw: icons, animated colours, marks, rings.
QString styleSheet();
// Style sheet, palette, default font and style for the whole application.
void apply(QApplication& app);

} // namespace Theme
