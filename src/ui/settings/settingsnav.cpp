/*
 * Lists the settings pages and draws the navigation column that picks between them.
 * settingsPages() holds one static list in display order; SettingsNav builds one Entry per item
 * and emits pageChosen(id) on a click, but leaves the marking to its owner, who calls
 * setCurrent(). The count of enabled models is shown as a badge on the first entry, which this
 * list makes the model-service page.
 */
#include "ui/settings/settingsnav.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/shared/hoverbutton.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

constexpr int entryHeight = 44;
constexpr int barWidth = 2;

} // namespace

const QList<SettingsPageInfo>& settingsPages()
{
    // Built on the first call and shared by reference after that; this order is the column's
    // order, and the model-count badge goes on whichever page comes first.
    static const QList<SettingsPageInfo> pages{
        {QStringLiteral("model"), QStringLiteral("模型服务"), QStringLiteral("Model Service"),
         QStringLiteral("选择厂商 → 填入 API Key → 勾选要启用的模型。所有国产主流厂商已内置预设。")},
        {QStringLiteral("editor"), QStringLiteral("编辑器偏好"), QStringLiteral("Editor"),
         QStringLiteral("写作区编辑行为偏好")},
        {QStringLiteral("appearance"), QStringLiteral("外观"), QStringLiteral("Appearance"),
         QStringLiteral("主题与语音偏好")},
        {QStringLiteral("data"), QStringLiteral("数据"), QStringLiteral("Data"),
         QStringLiteral("文稿导入导出与本地数据管理")},
        {QStringLiteral("about"), QStringLiteral("关于"), QStringLiteral("About"),
         QStringLiteral("版本与隐私说明")},
    };
    return pages;
}

// A page's entry: name over the faint English name, the badge, the current mark.
class SettingsNav::Entry : public HoverButton
{
public:
    Entry(const SettingsPageInfo& page, QWidget* parent) : HoverButton(parent), m_page(page)
    {
        setObjectName(page.id);
        setFixedHeight(entryHeight);
        setCursor(Qt::PointingHandCursor);
        refresh();
    }
    QString id() const { return m_page.id; }
    void setCurrent(bool current)
    {
        // refresh() fades the background to accent-soft when current; the bolder accent name and
        // the right-hand bar appear on the next paint.
        m_current = current;
        refresh();
    }
    void setBadge(const QString& badge)
    {
        m_badge = badge;
        // Only update(): the badge does not change the faded background colour, so no refresh() is
        // needed.
        update();
    }
    QString badge() const { return m_badge; }

protected:
    QColor stateColour() const override
    {
        if (m_current)
            return Theme::accentSoft;
        return underMouse() ? Theme::inkHover : QColor(Qt::transparent);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), colour());
        if (m_current)
            p.fillRect(QRect(width() - barWidth, 0, barWidth, height()), Theme::accent);

        const QFont nameFont = Theme::interfaceFont(Theme::textLabel, m_current ? 600 : 400);
        const QFont enFont = Theme::interfaceFont(Theme::textXs);
        const QFontMetrics nm(nameFont), em(enFont);
        const int left = 16;
        // The name and the English name are centred as one block: with, say, a 20 px and a 14 px
        // line in the 44 px entry, top is (44 − 20 − 14) / 2 = 5.
        const int top = (height() - nm.height() - em.height()) / 2;
        p.setFont(nameFont);
        p.setPen(m_current ? Theme::accent : Theme::inkText);
        p.drawText(QRect(left, top, width() - left, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_page.name);
        p.setFont(enFont);
        p.setPen(Theme::inkFaint);
        p.drawText(QRect(left, top + nm.height(), width() - left, em.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_page.nameEn);

        if (!m_badge.isEmpty()) {
            const QFont badgeFont = Theme::interfaceFont(Theme::textXs, 600);
            const QFontMetrics bm(badgeFont);
            const int h = bm.height() + 2;
            // The badge is at least as wide as it is tall, so a one-digit count gets a circle and
            // a longer one a pill with 4 px either side of the text.
            const int w = std::max(h, bm.horizontalAdvance(m_badge) + 8);
            // Placed 14 px in from the right edge and centred vertically.
            const QRectF box(width() - 14 - w, (height() - h) / 2.0, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::alpha(Theme::accent, 0.2));
            p.drawRoundedRect(box, h / 2.0, h / 2.0);
            p.setFont(badgeFont);
            p.setPen(Theme::accent);
            p.drawText(box, Qt::AlignCenter, m_badge);
        }
    }

private:
    SettingsPageInfo m_page;
    bool m_current = false;
    QString m_badge;
};

SettingsNav::SettingsNav(QWidget* parent) : Panel(Fill::InkPanel, Edge::Right, parent)
{
    setFixedWidth(columnWidth);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 20, 0, 12);
    v->setSpacing(2);
    auto* heading =
        makeLabel(QStringLiteral("设置"), Theme::interfaceFont(Theme::textLg, 700), Theme::inkText, this);
    heading->setContentsMargins(16, 0, 16, 12);
    v->addWidget(heading);
    for (const SettingsPageInfo& page : settingsPages()) {
        auto* entry = new Entry(page, this);
        // The page id is copied into the lambda, so the click carries it without a lookup.
        connect(entry, &QAbstractButton::clicked, this, [this, id = page.id] { Q_EMIT pageChosen(id); });
        v->addWidget(entry);
        m_entries.append(entry);
    }
    // The stretch keeps the fixed-height entries packed at the top.
    v->addStretch(1);
}

void SettingsNav::setCurrent(const QString& id)
{
    for (Entry* entry : m_entries)
        entry->setCurrent(entry->id() == id);
}

void SettingsNav::setEnabledCount(int count)
{
    // Zero or a negative count gives an empty text, and paintEvent draws no badge while it is
    // empty.
    m_entries.first()->setBadge(count > 0 ? QString::number(count) : QString());
}

QAbstractButton* SettingsNav::entry(const QString& id) const
{
    for (Entry* entry : m_entries)
        if (entry->id() == id)
            return entry;
    // nullptr for an id not in settingsPages().
    return nullptr;
}

QString SettingsNav::badgeText() const
{
    return m_entries.first()->badge();
}
