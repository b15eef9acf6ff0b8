#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

#include <span>

class QApplication;
class QWidget;

// The one look of the program: named colours, faces, sizes, radii, shadows and
// motion. Widgets take every colour and size the theme names from here.
namespace Theme {

constexpr QColor rgb(unsigned hex, int alpha = 255)
{
    return QColor(int((hex >> 16) & 0xff), int((hex >> 8) & 0xff), int(hex & 0xff), alpha);
}

// The colour tokens of one palette.
struct Palette
{
    QColor inkBg;     // window background, the main area
    QColor inkPanel;  // bars, side panels, cards
    QColor inkRaised; // fields, dialogs, pop-up menus, badges
    QColor inkHover;  // a row or button under the pointer
    QColor inkActive; // pressed or current item; switch off
    QColor inkBorder; // every 1 px border and separator
    QColor inkText;   // primary text, the manuscript
    QColor inkDim;    // secondary text, idle icons
    QColor inkFaint;  // hints, captions, placeholders
    QColor accent;
    QColor accentDim;  // filled primary button under the pointer
    QColor accentSoft; // selected rows and chosen entries
    QColor stateDone;
    QColor stateFailed;
    QColor stateRunning;
    QColor statePending;
    QColor white;    // text on filled buttons, switch knobs
    QColor backdrop; // behind the palette and the dialogs
    QColor scrollThumb;
    QColor scrollThumbHover;
    QColor selection; // selected manuscript text
    QColor focusRing; // drawn 2 px wide around a focused field
};

// The dark palette, for long writing at night.
inline constexpr Palette darkPalette{
    .inkBg = rgb(0x141416),
    .inkPanel = rgb(0x1a1a1e),
    .inkRaised = rgb(0x202024),
    .inkHover = rgb(0x26262b),
    .inkActive = rgb(0x2d2d33),
    .inkBorder = rgb(0x2a2a30),
    .inkText = rgb(0xd6d6dc),
    .inkDim = rgb(0x8b8b95),
    .inkFaint = rgb(0x5c5c66),
    .accent = rgb(0x8b5cf6),
    .accentDim = rgb(0x6d44c9),
    .accentSoft = rgb(0x8b5cf6, 0x26),
    .stateDone = rgb(0x22c55e),
    .stateFailed = rgb(0xef4444),
    .stateRunning = rgb(0xf59e0b),
    .statePending = rgb(0x5c5c66),
    .white = rgb(0xffffff),
    .backdrop = rgb(0x000000, 0x80),
    .scrollThumb = rgb(0x2d2d33),
    .scrollThumbHover = rgb(0x3a3a42),
    .selection = rgb(0x8b5cf6, 0x59),
    .focusRing = rgb(0x8b5cf6, 77),
};

// The light palette, for reading and writing by daylight: warm paper
// surfaces, near-black ink (at least 7:1 on every surface) and deeper accent
// and status colours so that every text reaches 4.5:1. Tokens that share a
// colour in the dark palette share one here too, and translucent tokens keep
// their strength, so any colour taken from one palette has one counterpart
// in the other (see live()).
inline constexpr Palette lightPalette{
    .inkBg = rgb(0xfaf9f6),
    .inkPanel = rgb(0xf2f1ed),
    .inkRaised = rgb(0xfdfdfb), // not white: white is a token of its own
    .inkHover = rgb(0xe9e7e2),
    .inkActive = rgb(0xd9d6cf),
    .inkBorder = rgb(0xdedbd4),
    .inkText = rgb(0x1e1e23),
    .inkDim = rgb(0x4a4a53),
    .inkFaint = rgb(0x62626b),
    .accent = rgb(0x6d28d9),
    .accentDim = rgb(0x5b21b6),
    .accentSoft = rgb(0x6d28d9, 0x26),
    .stateDone = rgb(0x166534),
    .stateFailed = rgb(0xb91c1c),
    .stateRunning = rgb(0x92400e),
    .statePending = rgb(0x62626b),
    .white = rgb(0xffffff),
    .backdrop = rgb(0x000000, 0x80),
    .scrollThumb = rgb(0xd9d6cf),
    .scrollThumbHover = rgb(0xb3afa6),
    .selection = rgb(0x6d28d9, 0x59),
    .focusRing = rgb(0x6d28d9, 77),
};

enum class Mode
{
    Dark,
    Light
};

namespace detail {
// The palette on screen. Only usePalette() changes it.
inline constinit Palette shown = darkPalette;
inline constinit Mode shownMode = Mode::Dark;
} // namespace detail

// Colour tokens of the palette on screen. They are references: a widget that
// reads them when it paints follows a palette switch by itself.
inline const QColor& inkBg = detail::shown.inkBg;
inline const QColor& inkPanel = detail::shown.inkPanel;
inline const QColor& inkRaised = detail::shown.inkRaised;
inline const QColor& inkHover = detail::shown.inkHover;
inline const QColor& inkActive = detail::shown.inkActive;
inline const QColor& inkBorder = detail::shown.inkBorder;
inline const QColor& inkText = detail::shown.inkText;
inline const QColor& inkDim = detail::shown.inkDim;
inline const QColor& inkFaint = detail::shown.inkFaint;
inline const QColor& accent = detail::shown.accent;
inline const QColor& accentDim = detail::shown.accentDim;
inline const QColor& accentSoft = detail::shown.accentSoft;
inline const QColor& stateDone = detail::shown.stateDone;
inline const QColor& stateFailed = detail::shown.stateFailed;
inline const QColor& stateRunning = detail::shown.stateRunning;
inline const QColor& statePending = detail::shown.statePending;
inline const QColor& white = detail::shown.white;
inline const QColor& backdrop = detail::shown.backdrop;
inline const QColor& scrollThumb = detail::shown.scrollThumb;
inline const QColor& scrollThumbHover = detail::shown.scrollThumbHover;
inline const QColor& selection = detail::shown.selection;
inline const QColor& focusRing = detail::shown.focusRing;

const Palette& palette(Mode mode);
inline Mode mode()
{
    return detail::shownMode;
}
// "dark" or "light", as the appearance setting stores it; anything else is dark.
Mode modeNamed(const QString& name);
// Every token with its name, in the order of Palette.
struct Token
{
    const char* name;
    QColor Palette::*colour;
};
std::span<const Token> tokens();

// A colour taken from either palette (a token, or a token at a fraction of its
// strength) as the palette on screen has it; any other colour unchanged. For
// colours a widget keeps: it paints live(kept).
QColor live(const QColor& colour);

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

// Style (ThemeStyle: the controls a palette cannot dress and the frame's
// surfaces), palette and default font for the whole application, in
// the palette of `mode` (the remembered one at start, so that the first frame
// is drawn in it).
void apply(QApplication& app, Mode mode = Mode::Dark);
// Switches the whole application to the palette of `mode` at once: the
// application palette, every widget's own colours, the
// coloured text of documents without an edit history, icons, and whatever
// listens to paletteChanged().
void usePalette(Mode mode);

// Tells the widgets that keep colours of their own that the palette changed.
class Notifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void paletteChanged();
};
Notifier& notifier();

} // namespace Theme
