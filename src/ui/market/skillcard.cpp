/*
 * Builds one read-only card for a skill from the installed, enabled and unfolded flags given to
 * its constructor, and never changes those afterwards. Small painted helpers (the icon square, the
 * enabled badge, text-like link buttons, the boxed usage text) are laid out in three columns:
 * icon, text and buttons. Every button only emits a signal carrying the skill id, so whoever owns
 * the card decides what happens and shows a different state by making a new card.
 */
#include "ui/market/skillcard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/shared/card.h"
#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

constexpr int iconBox = 36;
constexpr int iconSize = 18;

// The 36 px square with the brain icon.
class SkillIcon : public QWidget
{
public:
    explicit SkillIcon(QWidget* parent) : QWidget(parent) { setFixedSize(iconBox, iconBox); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCard(p, QRectF(rect()), Theme::accentSoft, Theme::alpha(Theme::accent, 0.2), Theme::radiusCard);
        // Centres the 18 px icon in the 36 px box: (36 - 18) / 2 = 9 px on each side.
        const double inset = (iconBox - iconSize) / 2.0;
        Icons::paint(p, QRectF(inset, inset, iconSize, iconSize), QStringLiteral("brain"), Theme::accent);
    }
};

// The small green "已启用" badge.
class EnabledBadge : public QWidget
{
public:
    explicit EnabledBadge(QWidget* parent) : QWidget(parent)
    {
        setFont(Theme::interfaceFont(Theme::textXs, 500));
        const QFontMetrics fm(font());
        // Sized to the text plus 5 px on each side and 1 px above and below, so the pill hugs its
        // label at any font size.
        setFixedSize(fm.horizontalAdvance(text()) + 10, fm.height() + 2);
    }
    static QString text() { return QStringLiteral("已启用"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px outline on pixel centres, so it is drawn crisp and
        // not cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Theme::alpha(Theme::stateDone, 0.4));
        p.setBrush(Theme::alpha(Theme::stateDone, 0.1));
        // A corner radius of half the height turns the ends into full semicircles, giving the pill
        // shape.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(font());
        p.setPen(Theme::stateDone);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A painted text button whose text colour follows the pointer ("使用说明", "卸载").
class LinkButton : public HoverButton
{
public:
    LinkButton(const QString& text, const QColor& idle, const QColor& hot, int px, QWidget* parent)
        : HoverButton(parent), m_idle(idle), m_hot(hot)
    {
        setText(text);
        setFont(Theme::interfaceFont(px));
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics fm(font());
        // Sized to the text plus 2 px, so the clickable area is just the words and not a wider
        // button.
        setFixedSize(fm.horizontalAdvance(text) + 2, fm.height() + 2);
        refresh();
    }

protected:
    // Picks the hot colour only while the pointer is over the button and the idle colour
    // otherwise.
    QColor stateColour() const override { return Theme::live(underMouse() ? m_hot : m_idle); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(colour());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QColor m_idle;
    QColor m_hot;
};

// The usage text in its raised box.
class UsageBox : public QLabel
{
public:
    UsageBox(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setObjectName(QStringLiteral("usage"));
        // Plain text, so any markup-like characters in a skill's usage are shown as typed and not
        // interpreted.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(Theme::interfaceFont(Theme::textCaption));
        Theme::setTextColor(this, Theme::inkDim);
        // The margins keep the wrapped text inside the painted box rather than on its border.
        setContentsMargins(10, 8, 10, 8);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder, Theme::radiusControl);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

SkillCard::SkillCard(const Skill& skill, bool installed, bool enabled, bool unfolded, QWidget* parent)
    : QWidget(parent), m_skill(skill)
{
    // The object name is the skill id, so a card can be looked up by id among the view's children.
    setObjectName(skill.id);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(12);
    h->addWidget(new SkillIcon(this), 0, Qt::AlignTop);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    auto* names = new QHBoxLayout;
    names->setSpacing(6);
    names->addWidget(makeLabel(skill.name, Theme::interfaceFont(Theme::textBase, 500), Theme::inkText, this));
    names->addWidget(makeLabel(skill.nameEn, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this));
    // The badge appears only for a skill that is both installed and enabled; showsEnabledBadge()
    // reports whether it was made.
    if (installed && enabled) {
        m_badge = new EnabledBadge(this);
        names->addWidget(m_badge);
    }
    names->addStretch(1);
    middle->addLayout(names);
    middle->addWidget(makeLabel(skill.author + QStringLiteral(" · ") + skill.category,
                                Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this));
    auto* description =
        makeLabel(skill.description, Theme::interfaceFont(Theme::textCaption), Theme::inkDim, this);
    description->setWordWrap(true);
    middle->addWidget(description);
    // The link's text depends on the unfolded flag at construction; clicking it does not change
    // the text here.
    m_usageLink = new LinkButton(unfolded ? QStringLiteral("收起说明") : QStringLiteral("使用说明"),
                                 Theme::accent, Theme::alpha(Theme::accent, 0.6), Theme::textSm, this);
    m_usageLink->setObjectName(QStringLiteral("usageLink"));
    middle->addWidget(m_usageLink);
    if (unfolded) {
        // The usage box exists only when unfolded, which is why usageBox() returns nullptr while
        // folded.
        m_usage = new UsageBox(skill.usage, this);
        middle->addWidget(m_usage);
    }
    h->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("action"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setFont(Theme::interfaceFont(Theme::textCaption));
    m_action->setIconSize(QSize(12, 12));
    // One action button with three meanings: install when not installed, disable when installed
    // and enabled, enable when installed but disabled. Each branch wires its own click to a
    // different signal or argument.
    if (!installed) {
        m_action->setText(QStringLiteral("安装"));
        m_action->setIcon(Icons::icon(QStringLiteral("plus"), 12, Theme::white));
        m_action->setProperty("variant", QStringLiteral("primary"));
        // The lambdas read the id from the card's own copy of the skill, so the emitted id does
        // not depend on the caller's Skill outliving the card.
        connect(m_action, &QPushButton::clicked, this, [this] { Q_EMIT installRequested(m_skill.id); });
    } else if (enabled) {
        m_action->setText(QStringLiteral("停用"));
        m_action->setIcon(Icons::icon(QStringLiteral("cross"), 12, Theme::inkDim));
        connect(m_action, &QPushButton::clicked, this, [this] { Q_EMIT enableRequested(m_skill.id, false); });
    } else {
        m_action->setText(QStringLiteral("启用"));
        m_action->setIcon(Icons::icon(QStringLiteral("check"), 12, Theme::white));
        m_action->setProperty("variant", QStringLiteral("primary"));
        connect(m_action, &QPushButton::clicked, this, [this] { Q_EMIT enableRequested(m_skill.id, true); });
    }
    right->addWidget(m_action);
    // Only installed skills get the uninstall link, so uninstallButton() stays nullptr for the
    // others.
    if (installed) {
        m_uninstall =
            new LinkButton(QStringLiteral("卸载"), Theme::inkFaint, Theme::stateFailed, Theme::textSm, this);
        m_uninstall->setObjectName(QStringLiteral("uninstall"));
        right->addWidget(m_uninstall, 0, Qt::AlignHCenter);
        connect(m_uninstall, &QAbstractButton::clicked, this,
                [this] { Q_EMIT uninstallRequested(m_skill.id); });
    }
    right->addStretch(1);
    h->addLayout(right);

    // The click only reports the toggle; the card does not fold or unfold itself, its owner has to
    // build a card with the new state.
    connect(m_usageLink, &QAbstractButton::clicked, this, [this] { Q_EMIT usageToggled(m_skill.id); });
}

void SkillCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()), Theme::inkPanel, Theme::inkBorder);
}
