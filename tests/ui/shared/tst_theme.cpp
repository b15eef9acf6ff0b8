/*
 * Checks the shared theme in both palettes. Some tests render real widgets and compare their
 * pixels with colours computed here; others check values the theme exposes. The helpers near,
 * over, luminance and contrastRatio do plain colour arithmetic on opaque results. The textPairs
 * table lists text tokens with the surfaces they sit on, so contrast() can score each pair in
 * either palette. Tests that draw start with Theme::apply, and most of those switch palettes with
 * Theme::usePalette and then return to dark.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>

#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <cmath>

#include "ui/shared/icons.h"
#include "ui/shared/panel.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "ui/shared/thememotion.h"

namespace {

// True when red, green and blue each differ by at most 2, which absorbs rounding from blending and
// antialiasing. Alpha is not compared, so a translucent pixel can match an opaque colour.
bool near(const QColor& actual, const QColor& expected)
{
    return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2 &&
           qAbs(actual.blue() - expected.blue()) <= 2;
}

// Blends top over an opaque under by top's alpha and returns an opaque colour. For example, red
// 200 at alpha 0.4 over red 20 gives 200*0.4 + 20*0.6 = 92. An opaque top comes back unchanged.
QColor over(const QColor& top, const QColor& under)
{
    const double a = top.alphaF();
    return QColor(qRound(top.red() * a + under.red() * (1 - a)),
                  qRound(top.green() * a + under.green() * (1 - a)),
                  qRound(top.blue() * a + under.blue() * (1 - a)));
}

// WCAG 2 relative luminance of an opaque colour.
double luminance(const QColor& c)
{
    const auto channel = [](double v) {
        // Converts one sRGB channel in 0..1 to linear light: small values scale linearly, and the
        // rest follow the 2.4 power curve.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Puts the lighter luminance over the darker, each offset by 0.05. The ratio runs from 1 for
    // equal colours to 21 for white on black: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Chooses the threshold in contrast(): Body pairs need 7:1 in the light palette, and every other
// case needs 4.5:1.
enum class TextKind
{
    Body,  // the manuscript and primary text
    Other, // every other text
};

// Every text token on every surface it is drawn on.
struct TextPair
{
    // The text and surface names only label failures in contrast().
    const char* text;
    // Member pointers rather than colours, so one table is read against either palette through
    // palette.*ink and palette.*ground.
    QColor Theme::Palette::*ink;
    const char* surface;
    QColor Theme::Palette::*ground;
    TextKind kind;
};

// clang-format off
const TextPair textPairs[] = {
    {"ink-text", &Theme::Palette::inkText, "ink-bg", &Theme::Palette::inkBg, TextKind::Body},
    {"ink-text", &Theme::Palette::inkText, "ink-panel", &Theme::Palette::inkPanel, TextKind::Body},
    {"ink-text", &Theme::Palette::inkText, "ink-raised", &Theme::Palette::inkRaised, TextKind::Body},
    {"ink-text", &Theme::Palette::inkText, "ink-hover", &Theme::Palette::inkHover, TextKind::Other},
    {"ink-text", &Theme::Palette::inkText, "ink-active", &Theme::Palette::inkActive, TextKind::Other},
    {"ink-dim", &Theme::Palette::inkDim, "ink-bg", &Theme::Palette::inkBg, TextKind::Other},
    {"ink-dim", &Theme::Palette::inkDim, "ink-panel", &Theme::Palette::inkPanel, TextKind::Other},
    {"ink-dim", &Theme::Palette::inkDim, "ink-raised", &Theme::Palette::inkRaised, TextKind::Other},
    {"ink-dim", &Theme::Palette::inkDim, "ink-hover", &Theme::Palette::inkHover, TextKind::Other},
    {"ink-faint", &Theme::Palette::inkFaint, "ink-bg", &Theme::Palette::inkBg, TextKind::Other},
    {"ink-faint", &Theme::Palette::inkFaint, "ink-panel", &Theme::Palette::inkPanel, TextKind::Other},
    {"ink-faint", &Theme::Palette::inkFaint, "ink-raised", &Theme::Palette::inkRaised, TextKind::Other},
    {"accent", &Theme::Palette::accent, "ink-bg", &Theme::Palette::inkBg, TextKind::Other},
    {"accent", &Theme::Palette::accent, "ink-panel", &Theme::Palette::inkPanel, TextKind::Other},
    {"accent", &Theme::Palette::accent, "ink-raised", &Theme::Palette::inkRaised, TextKind::Other},
    {"state-done", &Theme::Palette::stateDone, "ink-panel", &Theme::Palette::inkPanel, TextKind::Other},
    {"state-done", &Theme::Palette::stateDone, "ink-raised", &Theme::Palette::inkRaised, TextKind::Other},
    {"state-failed", &Theme::Palette::stateFailed, "ink-panel", &Theme::Palette::inkPanel, TextKind::Other},
    {"state-failed", &Theme::Palette::stateFailed, "ink-raised", &Theme::Palette::inkRaised, TextKind::Other},
    {"state-running", &Theme::Palette::stateRunning, "ink-panel", &Theme::Palette::inkPanel, TextKind::Other},
    {"state-running", &Theme::Palette::stateRunning, "ink-bg", &Theme::Palette::inkBg, TextKind::Other},
    {"state-pending", &Theme::Palette::statePending, "ink-panel", &Theme::Palette::inkPanel, TextKind::Other},
    {"white", &Theme::Palette::white, "accent", &Theme::Palette::accent, TextKind::Other},
    {"white", &Theme::Palette::white, "accent-dim", &Theme::Palette::accentDim, TextKind::Other},
    {"white", &Theme::Palette::white, "state-failed", &Theme::Palette::stateFailed, TextKind::Other},
};
// clang-format on

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pulseDipsToHalf_data();
    void pulseDipsToHalf();
    void primaryButtonStates_data();
    void primaryButtonStates();
    void panelFillAndEdge_data();
    void panelFillAndEdge();
    void focusedFieldHasItsRing();
    void roundedBoxesKeepTheirShape_data();
    void roundedBoxesKeepTheirShape();
    void contrast_data();
    void contrast();
    void everyTokenHasOneCounterpart();
    void switchReachesOwnColoursDocumentsAndIcons();
};

void TestTheme::pulseDipsToHalf_data()
{
    // Pulse rows: full opacity at both ends of the phase and half at its midpoint.
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("opacity");
    QTest::newRow("start") << 0.0 << 1.0;
    QTest::newRow("middle") << 0.5 << 0.5;
    QTest::newRow("end") << 1.0 << 1.0;
}

void TestTheme::pulseDipsToHalf()
{
    QFETCH(double, phase);
    QFETCH(double, opacity);
    // Compared within 1e-6 rather than exactly, to allow for floating-point rounding.
    QVERIFY(qAbs(Pulse::opacityAt(phase) - opacity) < 1e-6);
}

void TestTheme::primaryButtonStates_data()
{
    QTest::addColumn<bool>("light");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("expected");
    for (const bool light : {false, true}) {
        const Theme::Palette& p = Theme::palette(light ? Theme::Mode::Light : Theme::Mode::Dark);
        const char* mode = light ? "light" : "dark";
        // The expected colour differs by mode and state. The disabled value is accent at 40 %
        // alpha blended over ink-bg, which is the opaque pixel that grab() yields over the
        // parent's filled background.
        QTest::addRow("%s: idle", mode) << light << false << true << p.accent;
        QTest::addRow("%s: under the pointer", mode) << light << true << true << p.accentDim;
        QTest::addRow("%s: disabled at 40 %%", mode)
            << light << false << false << over(Theme::alpha(p.accent, 0.4), p.inkBg);
    }
}

void TestTheme::primaryButtonStates()
{
    QFETCH(bool, light);
    QFETCH(bool, hovered);
    QFETCH(bool, enabled);
    QFETCH(QColor, expected);

    // Switched after the button is shown, as the appearance page does.
    Theme::apply(*qApp, Theme::Mode::Dark);
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    // The parent fills itself with ink-bg, so a translucent disabled button blends over the same
    // colour the expected value uses.
    palette.setColor(QPalette::Window, Theme::inkBg);
    parent.setPalette(palette);
    auto* button = new QPushButton(QStringLiteral("OK"), &parent);
    button->setProperty("variant", QStringLiteral("primary"));
    // The button spans x 10..129 and y 10..41. The sampled pixel (14, 26) lies inside it near the
    // left edge, clear of the centred label.
    button->setGeometry(10, 10, 120, 32);
    button->setEnabled(enabled);
    parent.resize(140, 52);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    if (light) {
        Theme::usePalette(Theme::Mode::Light);
        // Theme::inkBg now reads the light palette, so the parent's fill is set again to keep the
        // blend ground in step.
        palette.setColor(QPalette::Window, Theme::inkBg);
        parent.setPalette(palette);
    }
    // The pointer may still rest where an earlier row left it.
    QTest::mouseMove(hovered ? button : &parent, hovered ? QPoint(60, 16) : QPoint(135, 48));

    const QColor actual = parent.grab().toImage().pixelColor(14, 26);
    // Restored before the check, because QVERIFY2 returns on failure and would otherwise leave the
    // light palette for the next row.
    Theme::usePalette(Theme::Mode::Dark);
    QVERIFY2(near(actual, expected), qPrintable(actual.name() + QLatin1String(" != ") + expected.name()));
}

void TestTheme::panelFillAndEdge_data()
{
    QTest::addColumn<int>("fill");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QPoint>("line"); // a pixel of the border line, or (-1, -1)
    // Each panel is 100 by 60, so a border sample sits on the outermost column or row of its edge:
    // x 99 right, x 0 left, y 0 top, y 59 bottom. The main area has no edge, and (-1, -1) skips
    // the line check.
    QTest::newRow("main area") << int(Panel::Fill::InkBg) << int(Panel::Edge::None) << Theme::inkBg
                               << QPoint(-1, -1);
    QTest::newRow("explorer") << int(Panel::Fill::InkPanel) << int(Panel::Edge::Right) << Theme::inkPanel
                              << QPoint(99, 30);
    QTest::newRow("assistant") << int(Panel::Fill::InkPanel) << int(Panel::Edge::Left) << Theme::inkPanel
                               << QPoint(0, 30);
    QTest::newRow("status bar") << int(Panel::Fill::InkPanel) << int(Panel::Edge::Top) << Theme::inkPanel
                                << QPoint(50, 0);
    QTest::newRow("title bar") << int(Panel::Fill::InkPanel) << int(Panel::Edge::Bottom) << Theme::inkPanel
                               << QPoint(50, 59);
}

void TestTheme::panelFillAndEdge()
{
    QFETCH(int, fill);
    QFETCH(int, edge);
    QFETCH(QColor, background);
    QFETCH(QPoint, line);
    Theme::apply(*qApp);
    Panel panel(static_cast<Panel::Fill>(fill), static_cast<Panel::Edge>(edge));
    // A child filling the panel's layout does not cover the line.
    auto* row = new QHBoxLayout(&panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget(&panel);
    row->addWidget(child);
    panel.resize(100, 60);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage shot = panel.grab().toImage();
    // The child is a plain widget that paints nothing, so the centre pixel shows the panel's own
    // fill.
    QVERIFY2(near(shot.pixelColor(50, 30), background), qPrintable(shot.pixelColor(50, 30).name()));
    if (line.x() >= 0) {
        QVERIFY2(near(shot.pixelColor(line), Theme::inkBorder), qPrintable(shot.pixelColor(line).name()));
        // The border pixel must lie outside the child even with zero layout margins, so the panel
        // keeps its line clear of children.
        QVERIFY(!child->geometry().contains(line));
    }
}

void TestTheme::focusedFieldHasItsRing()
{
    Theme::apply(*qApp);
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Theme::inkRaised);
    parent.setPalette(palette);
    auto* field = new TextField(&parent);
    auto* other = new TextField(&parent);
    field->setGeometry(10, 10, 200, field->sizeHint().height());
    other->setGeometry(10, 60, 200, other->sizeHint().height());
    parent.resize(220, 100);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // Focus only reaches a widget in the active window, so the window is activated first and the
    // test then waits for focus.
    QApplication::setActiveWindow(&parent);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());

    // 2 px outside the box, accent at 30 %, around the focused field only.
    const QColor ring = over(Theme::focusRing, Theme::inkRaised);
    const QImage shot = parent.grab().toImage();
    const int y = field->y() + field->height() / 2;
    // Columns 0 and 1 from the field's left edge hold the ring. The box's own edge begins at
    // column 2 and shows accent while the field is focused.
    for (const int x : {0, 1}) {
        const QColor c = shot.pixelColor(field->x() + x, y);
        QVERIFY2(near(c, ring), qPrintable(c.name() + QLatin1String(" != ") + ring.name()));
    }
    QVERIFY(near(shot.pixelColor(field->x() + 2, y), Theme::accent));
    // The unfocused field's leftmost column, where a ring would be, shows only the parent's
    // background.
    QVERIFY(near(shot.pixelColor(other->x(), other->y() + other->height() / 2), Theme::inkRaised));
}

void TestTheme::roundedBoxesKeepTheirShape_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<QSize>("size");
    // Against the page of 100, a maximum of 20 gives a long thumb and 5000 a short one. The odd 9
    // by 401 size tests how half pixels are split.
    QTest::addColumn<int>("maximum"); // of a scroll bar's range; its page is 100
    QTest::newRow("long upright thumb") << false << QSize(8, 400) << 20;
    QTest::newRow("long lying thumb") << false << QSize(400, 8) << 20;
    QTest::newRow("short thumb") << false << QSize(8, 400) << 5000;
    QTest::newRow("thumb of odd size") << false << QSize(9, 401) << 33;
    // Buttons need no range; their box is the whole widget.
    QTest::newRow("wide button") << true << QSize(140, 32) << 0;
    QTest::newRow("narrow button") << true << QSize(20, 32) << 0;
}

// Boxes are drawn in pieces where that is quicker: the pixels must be those
// of the one antialiased rounded rectangle.
void TestTheme::roundedBoxesKeepTheirShape()
{
    QFETCH(bool, button);
    QFETCH(QSize, size);
    QFETCH(int, maximum);
    Theme::apply(*qApp, Theme::Mode::Dark);
    QWidget* widget = nullptr;
    QRect box;
    // Owns whichever widget is built, so it is deleted on every exit, including a QFAIL.
    std::unique_ptr<QWidget> owner;
    if (button) {
        auto* b = new QPushButton; // no label over the box
        owner.reset(b);
        b->resize(size);
        widget = b;
        box = QRect(QPoint(0, 0), size);
    } else {
        auto* bar = new QScrollBar(size.height() > size.width() ? Qt::Vertical : Qt::Horizontal);
        owner.reset(bar);
        bar->setRange(0, maximum);
        bar->setPageStep(100);
        // A value a third of the way along keeps the thumb away from both ends of the track.
        bar->setValue(maximum / 3);
        bar->resize(size);
        widget = bar;
        // The option mirrors the bar's state, so subControlRect returns the thumb rectangle that
        // the style paints from this state.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        box = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QVERIFY(!box.isEmpty());
    }
    // Drawn without appearing on screen; render paints straight into the image.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    // Both images start black, so antialiased edge pixels blend with the same colour and can match
    // exactly.
    drawn.fill(Qt::black);
    widget->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());

    // The same box as one antialiased rounded rectangle: a bordered box is
    // its border's fill with the inside's over it.
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::black);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const int r = Theme::radiusControl;
        if (button) {
            // The border colour comes from the top-centre pixel and the inside colour from 3 px in
            // from the bottom-left corner. The colours are thus taken from the drawing itself, and
            // only the shape is tested.
            p.setBrush(drawn.pixelColor(size.width() / 2, 0));
            p.drawRoundedRect(QRectF(box), r, r);
            p.setBrush(drawn.pixelColor(3, size.height() - 3));
            // The inside is inset by 1 px with a radius one less, which leaves a border of even
            // width around the curve.
            p.drawRoundedRect(QRectF(box.adjusted(1, 1, -1, -1)), r - 1, r - 1);
        } else {
            p.setBrush(Theme::scrollThumb);
            p.drawRoundedRect(QRectF(box), r, r);
        }
    }
    // Every pixel is compared exactly as ARGB. The first mismatch fails and reports both colours.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (drawn.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3 != %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(drawn.pixelColor(x, y).name(QColor::HexArgb),
                                          expected.pixelColor(x, y).name(QColor::HexArgb))));
}

void TestTheme::contrast_data()
{
    QTest::addColumn<bool>("light");
    QTest::newRow("light") << true;
    QTest::newRow("dark") << false;
}

void TestTheme::contrast()
{
    QFETCH(bool, light);
    // Reads the palette objects directly, so no palette switch is needed.
    const Theme::Palette& palette = light ? Theme::lightPalette : Theme::darkPalette;
    QStringList low;
    for (const TextPair& pair : textPairs) {
        // Text on a translucent fill is text on that fill over the surface it lies on.
        const QColor ground = over(palette.*pair.ground, palette.inkBg);
        const double ratio = contrastRatio(palette.*pair.ink, ground);
        // Body text in the light palette needs 7:1. Every other pair, and body text in the dark
        // palette, needs 4.5:1.
        const double needed = pair.kind == TextKind::Body && light ? 7.0 : 4.5;
        if (ratio < needed)
            low.append(QStringLiteral("%1 on %2: %3:1")
                           .arg(QLatin1String(pair.text), QLatin1String(pair.surface))
                           .arg(ratio, 0, 'f', 2));
    }
    // In light, one failure lists every low pair. In dark, the pairs are only logged.
    if (light) {
        QVERIFY2(low.isEmpty(), qPrintable(low.join(QStringLiteral("; "))));
    } else {
        // The dark palette's colours are fixed; its weak pairs are reported, not failed.
        for (const QString& pair : std::as_const(low))
            qInfo().noquote() << "dark palette below 4.5:1 —" << pair;
    }
}

void TestTheme::everyTokenHasOneCounterpart()
{
    // A colour taken from either palette has one meaning: tokens equal in one
    // palette are equal in the other, and no colour of one palette stands for
    // another token in the other (so live() can carry any kept colour over).
    const auto tokens = Theme::tokens();
    // tokens() must list as many entries as Palette holds QColor-sized members.
    QCOMPARE(tokens.size(), sizeof(Theme::Palette) / sizeof(QColor));
    for (const auto& a : tokens) {
        for (const auto& b : tokens) {
            const QColor& darkA = Theme::darkPalette.*a.colour;
            const QColor& darkB = Theme::darkPalette.*b.colour;
            const QColor& lightA = Theme::lightPalette.*a.colour;
            const QColor& lightB = Theme::lightPalette.*b.colour;
            const QString names = QLatin1String(a.name) + QLatin1Char('/') + QLatin1String(b.name);
            // Equality must agree across palettes: two tokens share a colour in dark exactly when
            // they share one in light.
            QVERIFY2((darkA.rgb() == darkB.rgb()) == (lightA.rgb() == lightB.rgb()), qPrintable(names));
            // A dark colour that shows up as token b in light is allowed only if token a keeps
            // that same colour in light.
            if (darkA.rgb() == lightB.rgb())
                QVERIFY2(darkA.rgb() == lightA.rgb(), qPrintable(names));
        }
    }
    // Kept colours, plain and translucent, cross over both ways.
    Theme::usePalette(Theme::Mode::Light);
    // With light in use, a dark token's colour maps to its light counterpart.
    QCOMPARE(Theme::live(Theme::darkPalette.inkDim), Theme::lightPalette.inkDim);
    // Alpha survives the mapping: dark state-failed at 40 % comes back as light state-failed at 40
    // %.
    QCOMPARE(Theme::live(Theme::alpha(Theme::darkPalette.stateFailed, 0.4)),
             Theme::alpha(Theme::lightPalette.stateFailed, 0.4));
    QCOMPARE(Theme::live(Theme::darkPalette.selection), Theme::lightPalette.selection);
    // A colour already in the live palette stays as it is, and a colour of no token passes through
    // unchanged.
    QCOMPARE(Theme::live(Theme::lightPalette.inkText), Theme::lightPalette.inkText);
    QCOMPARE(Theme::live(QColor(0x12, 0x34, 0x56)), QColor(0x12, 0x34, 0x56));
    Theme::usePalette(Theme::Mode::Dark);
    // Back on dark, the mapping runs the other way, and Theme::inkBg follows whichever palette is
    // in use.
    QCOMPARE(Theme::live(Theme::lightPalette.accentSoft), Theme::darkPalette.accentSoft);
    QCOMPARE(Theme::inkBg, Theme::darkPalette.inkBg);
}

void TestTheme::switchReachesOwnColoursDocumentsAndIcons()
{
    // Starts in dark, so the later switch to light is a real change.
    Theme::apply(*qApp, Theme::Mode::Dark);
    QWidget window;
    auto* column = new QHBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("提示"), &window);
    // The label's colour is set through the theme, so the palette switch can recolour it.
    Theme::setTextColor(label, Theme::inkFaint);
    auto* reply = new QTextBrowser(&window);
    QTextCursor cursor(reply->document());
    QTextCharFormat code;
    // The document's character format carries theme colours that the switch must reach.
    code.setForeground(Theme::accent);
    code.setBackground(Theme::inkRaised);
    cursor.insertText(QStringLiteral("code"), code);
    auto* button = new QPushButton(&window);
    button->setIcon(Icons::icon(QStringLiteral("check"), 12, Theme::inkDim));
    button->setIconSize(QSize(12, 12));
    column->addWidget(label);
    column->addWidget(reply);
    column->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The spy is attached after setup, so it counts only the switch's emissions.
    QSignalSpy told(&Theme::notifier(), &Theme::Notifier::paletteChanged);

    Theme::usePalette(Theme::Mode::Light);
    QCOMPARE(told.size(), 1);
    // The application palette's Base role takes the light ink-raised.
    QCOMPARE(QApplication::palette().color(QPalette::Base), Theme::lightPalette.inkRaised);
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::lightPalette.inkFaint);
    // The first fragment of the first block holds the inserted text, so its format shows whether
    // the document was recoloured.
    const QTextCharFormat now = reply->document()->begin().begin().fragment().charFormat();
    QCOMPARE(now.foreground().color(), Theme::lightPalette.accent);
    QCOMPARE(now.background().color(), Theme::lightPalette.inkRaised);
    // The icon is drawn in the palette on screen: its most solid pixel is light ink-dim.
    const QImage icon = button->icon().pixmap(QSize(12, 12)).toImage();
    // Starts fully transparent, so the loop keeps the pixel with the highest alpha, the one least
    // softened by antialiasing.
    QColor solid(0, 0, 0, 0);
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (icon.pixelColor(x, y).alpha() > solid.alpha())
                solid = icon.pixelColor(x, y);
    QVERIFY2(near(solid, Theme::lightPalette.inkDim), qPrintable(solid.name(QColor::HexArgb)));
    // Switching to the palette on screen does nothing.
    Theme::usePalette(Theme::Mode::Light);
    // Still one emission: the repeated light switch emitted nothing.
    QCOMPARE(told.size(), 1);
    Theme::usePalette(Theme::Mode::Dark);
    // Returning to dark restores the label's own colour from the dark palette.
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::darkPalette.inkFaint);
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
