#include "ui/shared/theme.h"
#include "ui/shared/themestyle.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QThread>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Theme {

namespace {

// clang-format off
constexpr Token tokenList[] = {
    {"ink-bg", &Palette::inkBg},           {"ink-panel", &Palette::inkPanel},
    {"ink-raised", &Palette::inkRaised},   {"ink-hover", &Palette::inkHover},
    {"ink-active", &Palette::inkActive},   {"ink-border", &Palette::inkBorder},
    {"ink-text", &Palette::inkText},       {"ink-dim", &Palette::inkDim},
    {"ink-faint", &Palette::inkFaint},     {"accent", &Palette::accent},
    {"accent-dim", &Palette::accentDim},   {"accent-soft", &Palette::accentSoft},
    {"state-done", &Palette::stateDone},   {"state-failed", &Palette::stateFailed},
    {"state-running", &Palette::stateRunning}, {"state-pending", &Palette::statePending},
    {"white", &Palette::white},            {"backdrop", &Palette::backdrop},
    {"scroll-thumb", &Palette::scrollThumb}, {"scroll-thumb-hover", &Palette::scrollThumbHover},
    {"selection", &Palette::selection},    {"focus-ring", &Palette::focusRing},
};
// clang-format on

} // namespace

const Palette& palette(Mode mode)
{
    return mode == Mode::Light ? lightPalette : darkPalette;
}

Mode modeNamed(const QString& name)
{
    return name == QLatin1String("light") ? Mode::Light : Mode::Dark;
}

std::span<const Token> tokens()
{
    return tokenList;
}

QColor live(const QColor& colour)
{
    if (!colour.isValid())
        return colour;
    const QRgb rgb = colour.rgb(); // without alpha
    const Palette& shown = detail::shown;
    for (const Token& t : tokenList) {
        if ((shown.*t.colour).rgb() == rgb)
            return colour;
    }
    const Palette& other = palette(detail::shownMode == Mode::Dark ? Mode::Light : Mode::Dark);
    for (const Token& t : tokenList) {
        const QColor& from = other.*t.colour;
        if (from.rgb() != rgb)
            continue;
        QColor to = shown.*t.colour;
        // A translucent shade keeps its strength relative to its token.
        to.setAlphaF(std::clamp(float(colour.alphaF() * to.alphaF() / from.alphaF()), 0.0f, 1.0f));
        return to;
    }
    return colour;
}

QColor alpha(const QColor& token, double fraction)
{
    QColor c = token;
    c.setAlphaF(std::clamp(token.alphaF() * fraction, 0.0, 1.0));
    return c;
}

QString css(const QColor& colour)
{
    if (colour.alpha() == 255)
        return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QEasingCurve standardEasing()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve pulseEasing()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.6, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QStringList interfaceFamilies()
{
    return {QStringLiteral("Inter"),           QStringLiteral("Segoe UI"),
            QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans"),       QStringLiteral("DejaVu Sans")};
}

QStringList manuscriptFamilies()
{
    return {QStringLiteral("Georgia"),    QStringLiteral("Noto Serif SC"),
            QStringLiteral("Songti SC"),  QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif")};
}

QStringList monospaceFamilies()
{
    // Latin from the system's monospace face; Chinese characters in a path or a
    // count from the interface's CJK face, whose glyphs the monospaced CJK
    // face repeats. That face sits in the same large font file as a separate
    // face, and opening it too would map the file a second time (megabytes).
    return {QStringLiteral("Cascadia Code"), QStringLiteral("Consolas"), QStringLiteral("JetBrains Mono"),
            QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans CJK SC")};
}

namespace {

QFont::Weight qtWeight(int cssWeight)
{
    switch (cssWeight) {
    case 500:
        return QFont::Medium;
    case 600:
        return QFont::DemiBold;
    case 700:
        return QFont::Bold;
    default:
        return QFont::Normal;
    }
}

QFont newFont(const QStringList& families, QFont::StyleHint hint, int px, int weight, double spacing)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint, QFont::PreferAntialias);
    font.setPixelSize(px);
    font.setWeight(qtWeight(weight));
    if (spacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, px * spacing);
    return font;
}

// Each face is made once and handed out as copies, which share it. A new
// font looks up every family in its list (most are not installed) before it
// finds its glyphs; a copy of one already used has them at hand. Views ask
// for their fonts on every paint.
QFont makeFont(const QStringList& families, QFont::StyleHint hint, int px, int weight, double spacing)
{
    struct Key
    {
        QString family; // the first: each list starts with its own
        int px;
        int weight;
        double spacing;
        bool operator==(const Key&) const = default;
    };
    Q_ASSERT(!qApp || QThread::currentThread() == qApp->thread());
    static QList<std::pair<Key, QFont>> made; // a few dozen at most
    const Key key{families.constFirst(), px, weight, spacing};
    for (const auto& [k, font] : std::as_const(made)) {
        if (k == key)
            return font;
    }
    made.append({key, newFont(families, hint, px, weight, spacing)});
    return made.constLast().second;
}

} // namespace

QFont interfaceFont(int px, int weight, double letterSpacing)
{
    return makeFont(interfaceFamilies(), QFont::SansSerif, px, weight, letterSpacing);
}

QFont manuscriptFont(int px)
{
    return makeFont(manuscriptFamilies(), QFont::Serif, px, 400, 0);
}

QFont monospaceFont(int px, int weight)
{
    return makeFont(monospaceFamilies(), QFont::Monospace, px, weight, 0);
}

QString cssFamilies(const QStringList& families)
{
    QStringList quoted;
    for (const QString& family : families)
        quoted.append(QLatin1Char('"') + family + QLatin1Char('"'));
    return quoted.join(QStringLiteral(", "));
}

void applyShadow(QWidget* widget, Shadow shadow)
{
    // Qt's drop shadow has no spread; the negative CSS spreads are approximated by a
    // smaller blur and offset.
    auto* effect = new QGraphicsDropShadowEffect(widget);
    switch (shadow) {
    case Shadow::Large:
        effect->setBlurRadius(40);
        effect->setOffset(0, 18);
        effect->setColor(rgb(0x000000, 64));
        break;
    case Shadow::Medium:
        effect->setBlurRadius(22);
        effect->setOffset(0, 12);
        effect->setColor(rgb(0x000000, 26));
        break;
    case Shadow::Floating:
        effect->setBlurRadius(12);
        effect->setOffset(0, 6);
        effect->setColor(rgb(0x000000, 26));
        break;
    }
    widget->setGraphicsEffect(effect);
}

void setTextColor(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

namespace {

QPalette applicationPalette()
{
    QPalette p;
    const auto both = [&p](QPalette::ColorRole role, const QColor& colour) {
        p.setColor(QPalette::Active, role, colour);
        p.setColor(QPalette::Inactive, role, colour);
    };
    both(QPalette::Window, inkBg);
    both(QPalette::WindowText, inkText);
    both(QPalette::Base, inkRaised);
    both(QPalette::AlternateBase, inkPanel);
    both(QPalette::Text, inkText);
    both(QPalette::Button, inkRaised);
    both(QPalette::ButtonText, inkText);
    both(QPalette::BrightText, white);
    both(QPalette::Highlight, selection);
    both(QPalette::HighlightedText, inkText);
    both(QPalette::ToolTipBase, inkRaised);
    both(QPalette::ToolTipText, inkText);
    both(QPalette::PlaceholderText, inkFaint);
    both(QPalette::Link, accent);
    both(QPalette::LinkVisited, accent);
    both(QPalette::Light, inkHover);
    both(QPalette::Midlight, inkActive);
    both(QPalette::Mid, inkBorder);
    both(QPalette::Dark, inkPanel);
    both(QPalette::Shadow, rgb(0x000000));
    p.setColor(QPalette::Disabled, QPalette::Window, inkBg);
    p.setColor(QPalette::Disabled, QPalette::Base, inkRaised);
    p.setColor(QPalette::Disabled, QPalette::Button, inkRaised);
    p.setColor(QPalette::Disabled, QPalette::WindowText, inkFaint);
    p.setColor(QPalette::Disabled, QPalette::Text, inkFaint);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, inkFaint);
    p.setColor(QPalette::Disabled, QPalette::Highlight, selection);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, inkFaint);
    return p;
}

// A widget's own colours (a label's text colour, the surface's selection) in
// the palette on screen.
void followOwnPalette(QWidget* widget)
{
    if (!widget->testAttribute(Qt::WA_SetPalette))
        return;
    QPalette p = widget->palette();
    bool changed = false;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            // A role the widget did not set is inherited, and follows by itself.
            if (!p.isBrushSet(group, role))
                continue;
            const QBrush& brush = p.brush(group, role);
            if (brush.style() != Qt::SolidPattern)
                continue;
            const QColor now = live(brush.color());
            if (now != brush.color()) {
                p.setColor(group, role, now);
                changed = true;
            }
        }
    }
    if (changed)
        widget->setPalette(p);
}

// The brushes and colours of a text format in the palette on screen.
bool followFormat(QTextFormat& format)
{
    bool changed = false;
    const auto properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QVariant& value = it.value();
        if (value.typeId() == QMetaType::QBrush) {
            QBrush brush = value.value<QBrush>();
            if (brush.style() != Qt::SolidPattern)
                continue;
            const QColor now = live(brush.color());
            if (now != brush.color()) {
                brush.setColor(now);
                format.setProperty(it.key(), brush);
                changed = true;
            }
        } else if (value.typeId() == QMetaType::QColor) {
            const QColor now = live(value.value<QColor>());
            if (now != value.value<QColor>()) {
                format.setProperty(it.key(), now);
                changed = true;
            }
        }
    }
    return changed;
}

void followFrames(QTextFrame* frame)
{
    for (QTextFrame* child : frame->childFrames()) {
        QTextFrameFormat format = child->frameFormat();
        if (followFormat(format))
            child->setFrameFormat(format);
        followFrames(child);
    }
}

// The colours a program-made document (a rendered reply, a diff) carries in
// its formats, in the palette on screen.
void followDocument(QTextDocument* doc)
{
    struct Change
    {
        int from;
        int to;
        QTextCharFormat format;
    };
    std::vector<Change> chars;
    std::vector<std::pair<int, QTextBlockFormat>> blocks;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (followFormat(blockFormat))
            blocks.emplace_back(block.position(), blockFormat);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (followFormat(format))
                chars.push_back({fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    if (!chars.empty() || !blocks.empty()) {
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        for (const auto& [position, format] : blocks) {
            cursor.setPosition(position);
            cursor.setBlockFormat(format);
        }
        for (const Change& c : chars) {
            cursor.setPosition(c.from);
            cursor.setPosition(c.to, QTextCursor::KeepAnchor);
            cursor.setCharFormat(c.format);
        }
        cursor.endEditBlock();
    }
    followFrames(doc->rootFrame());
}

} // namespace

Notifier& notifier()
{
    static Notifier* instance = new Notifier;
    return *instance;
}

void apply(QApplication& app, Mode mode)
{
    detail::shown = palette(mode);
    detail::shownMode = mode;
    if (!qobject_cast<ThemeStyle*>(app.style()))
        app.setStyle(new ThemeStyle);
    app.setPalette(applicationPalette());
    QToolTip::setPalette(applicationPalette());
    app.setFont(interfaceFont(textBase));
}

void usePalette(Mode mode)
{
    if (mode == detail::shownMode)
        return;
    detail::shown = palette(mode);
    detail::shownMode = mode;
    // The style reads the tokens when it paints: the palettes and a repaint are all it takes.
    QApplication::setPalette(applicationPalette());
    QToolTip::setPalette(applicationPalette());
    // Widgets inside a window inherit from it, but Qt leaves the windows' own
    // resolved palettes as they were: have each window take the new one, so
    // its children follow.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QEvent changed(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(w, &changed);
    }

    const QWidgetList widgets = QApplication::allWidgets();
    // The author's own text keeps its formats (and its edit history).
    QSet<const QTextDocument*> authors;
    for (QWidget* w : widgets) {
        if (auto* edit = qobject_cast<QTextEdit*>(w); edit && !edit->isReadOnly())
            authors.insert(edit->document());
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && !plain->isReadOnly())
            authors.insert(plain->document());
    }
    QSet<QTextDocument*> documents;
    for (QWidget* w : widgets) {
        followOwnPalette(w);
        if (w->isWindow()) {
            for (QTextDocument* doc : w->findChildren<QTextDocument*>())
                documents.insert(doc);
        }
    }
    for (QTextDocument* doc : std::as_const(documents)) {
        if (!authors.contains(doc))
            followDocument(doc);
    }
    Q_EMIT notifier().paletteChanged();
    // A window repaints its children with it: one update each, not one per widget.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            w->update();
    }
}

} // namespace Theme
