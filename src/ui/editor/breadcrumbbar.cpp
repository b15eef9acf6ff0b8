/*
 * Builds the bar under the editor tabs: a row of crumb buttons separated by "›" labels, a stretch,
 * the word count, and the History, Outline and AI buttons. setChain rebuilds the crumb widgets
 * from a list of Crumb values and skips the rebuild when the list equals the one already shown.
 * Clicking a file crumb emits fileChosen, while directory crumbs emit nothing. The three buttons
 * only report clicks; the Outline and AI highlight is set from outside through setOutlineOpen and
 * setAiPanelOpen.
 */
#include "ui/editor/breadcrumbbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/shared/hoverbutton.h"
#include "ui/shared/label.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"

namespace {

const QString noDocument = QStringLiteral("未打开文档 No document open");

QFont barFont()
{
    return Theme::interfaceFont(Theme::textLabel);
}

} // namespace

// An entry of the chain: dim, accent under the pointer; the last in the text colour.
class BreadcrumbBar::CrumbButton : public HoverButton
{
public:
    CrumbButton(const Crumb& crumb, bool last, QWidget* parent) : HoverButton(parent), m_last(last)
    {
        setObjectName(QStringLiteral("crumb"));
        setText(crumb.name);
        setToolTip(crumb.rel);
        setFont(barFont());
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Each crumb is exactly as wide as its name plus 2 pixels and barHeight − 8 = 24 pixels
        // high, so crumbs sit close with only the layout's 4-pixel spacing between them.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(crumb.name) + 2, BreadcrumbBar::barHeight - 8);
        refresh();
    }

protected:
    QColor stateColour() const override
    {
        // The last entry, the document itself, keeps the text colour even under the pointer.
        if (m_last)
            return Theme::inkText;
        return underMouse() ? Theme::accent : Theme::inkDim;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(colour());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_last;
};

// "大纲 Outline" and "AI": a small button, highlighted while what it toggles is open.
class BreadcrumbBar::ToggleButton : public HoverButton
{
public:
    ToggleButton(const QString& name, const QString& text, QWidget* parent) : HoverButton(parent)
    {
        setObjectName(name);
        setText(text);
        setFont(barFont());
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Not checkable: a click does not change the highlight, which stays whatever the owner
        // last passed to setOn.
        setCheckable(false);
        setFixedSize(QFontMetrics(font()).horizontalAdvance(text) + 16, 22);
        refresh();
    }
    void setOn(bool on)
    {
        if (on == m_on)
            return;
        m_on = on;
        refresh();
        update();
    }
    bool isOn() const { return m_on; }

protected:
    QColor stateColour() const override
    {
        if (m_on)
            return Theme::accentSoft;
        // When neither on nor hovered, the state colour is inkHover at zero alpha.
        return underMouse() ? Theme::inkHover : Theme::alpha(Theme::inkHover, 0);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBackground(p, Theme::radiusControl);
        p.setPen(m_on ? Theme::accent : underMouse() ? Theme::inkText : Theme::inkDim);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_on = false;
};

BreadcrumbBar::BreadcrumbBar(QWidget* parent) : Panel(Fill::InkBg, Edge::Bottom, parent)
{
    setObjectName(QStringLiteral("breadcrumbBar"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(6);
    m_crumbs = new QHBoxLayout;
    m_crumbs->setSpacing(4);
    row->addLayout(m_crumbs);
    row->addStretch(1);
    m_words = makeLabel(QString(), barFont(), Theme::inkFaint, this);
    m_words->setObjectName(QStringLiteral("wordCount"));
    row->addWidget(m_words);
    row->addSpacing(6);
    m_history = new ToggleButton(QStringLiteral("historyButton"), QStringLiteral("历史版本 History"), this);
    m_history->setToolTip(QStringLiteral("查看此章的历史版本 Chapter history"));
    // History stays hidden until a non-empty chain is set, since setChain shows it only then.
    m_history->hide();
    row->addWidget(m_history);
    connect(m_history, &QAbstractButton::clicked, this, &BreadcrumbBar::historyToggled);
    m_outline = new ToggleButton(QStringLiteral("outlineToggle"), QStringLiteral("大纲 Outline"), this);
    row->addWidget(m_outline);
    m_ai = new ToggleButton(QStringLiteral("aiToggle"), QStringLiteral("AI"), this);
    m_ai->setToolTip(QStringLiteral("切换 AI 面板 Toggle AI Panel"));
    row->addWidget(m_ai);
    connect(m_outline, &QAbstractButton::clicked, this, &BreadcrumbBar::outlineToggled);
    connect(m_ai, &QAbstractButton::clicked, this, &BreadcrumbBar::aiToggled);
    // m_chainShown is still false here, so this first empty chain is not skipped as equal to the
    // empty m_chain, and the no-document label appears.
    setChain({});
    setWords(0);
}

void BreadcrumbBar::setChain(const QList<Crumb>& chain)
{
    if (m_chainShown && chain == m_chain)
        return;
    m_chainShown = true;
    m_chain = chain;
    m_history->setVisible(!chain.isEmpty());
    // Takes items off the front until the layout is empty. The object name is cleared at once, so
    // a lookup by "crumb" finds none of the outgoing buttons before they are deleted.
    while (QLayoutItem* item = m_crumbs->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setObjectName(QString());
            w->hide();
            w->deleteLater(); // may be the entry whose click led here
        }
        delete item;
    }
    // An empty chain shows only the no-document label, with no separators and no buttons.
    if (chain.isEmpty()) {
        QLabel* none = makeLabel(noDocument, barFont(), Theme::inkFaint, this);
        none->setObjectName(QStringLiteral("crumbNone"));
        m_crumbs->addWidget(none);
        return;
    }
    for (int i = 0; i < chain.size(); ++i) {
        if (i > 0)
            m_crumbs->addWidget(makeLabel(QStringLiteral("›"), barFont(), Theme::inkFaint, this));
        auto* button = new CrumbButton(chain[i], i == chain.size() - 1, this);
        // The crumb is copied into the lambda, so the connection does not depend on the list it
        // came from.
        const Crumb crumb = chain[i];
        connect(button, &QAbstractButton::clicked, this, [this, crumb] {
            if (!crumb.isDir)
                Q_EMIT fileChosen(crumb.path);
        });
        m_crumbs->addWidget(button);
    }
}

QStringList BreadcrumbBar::shownChain() const
{
    // Mirrors what setChain shows for an empty chain.
    if (m_chain.isEmpty())
        return {noDocument};
    QStringList names;
    for (const Crumb& c : m_chain)
        names.append(c.name);
    return names;
}

void BreadcrumbBar::setWords(qint64 words)
{
    // Shows the grouped number followed by 字.
    m_words->setText(NumberFormat::grouped(words) + QStringLiteral(" 字"));
}

QString BreadcrumbBar::wordsText() const
{
    return m_words->text();
}

void BreadcrumbBar::setOutlineOpen(bool open)
{
    m_outline->setOn(open);
}

void BreadcrumbBar::setAiPanelOpen(bool open)
{
    m_ai->setOn(open);
}

QAbstractButton* BreadcrumbBar::historyButton() const
{
    return m_history;
}

QAbstractButton* BreadcrumbBar::outlineToggle() const
{
    return m_outline;
}

QAbstractButton* BreadcrumbBar::aiToggle() const
{
    return m_ai;
}
