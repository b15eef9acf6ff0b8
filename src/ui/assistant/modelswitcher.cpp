/*
 * Lists the enabled models as clickable rows under a heading for each provider, inside a popover.
 * rebuild walks the catalogue and then the custom providers, and keeps each widget from the last
 * rebuild under a key in m_items. It makes a widget only for a key it has not seen, puts a heading
 * before the first enabled model of each provider, and hands the ordered widgets and the left-over
 * ones to setRows. A row paints its model's name and a check mark when it is the default. On
 * release, a row closes the popover and makes its model the settings' default.
 */
#include "ui/assistant/modelswitcher.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "assistant/aisettingsstore.h"
#include "assistant/modelref.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {
constexpr int rowHeight = 26;
} // namespace

class ModelSwitcher::Row : public QWidget
{
public:
    // The tooltip gives the full reference, because the painted name may be elided.
    Row(const QString& ref, ModelSwitcher* owner) : QWidget(owner), m_owner(owner), m_ref(ref)
    {
        setObjectName(QStringLiteral("modelRow"));
        setFixedHeight(rowHeight);
        setCursor(Qt::PointingHandCursor);
        setToolTip(ref);
    }
    void setModel(const QString& name, bool isDefault)
    {
        // rebuild calls this for every kept row on each rebuild, so an unchanged row is not
        // repainted.
        if (name == m_name && isDefault == m_default)
            return;
        m_name = name;
        m_default = isDefault;
        update();
    }
    const QString& ref() const { return m_ref; }
    const QString& name() const { return m_name; }
    bool isDefault() const { return m_default; }

protected:
    void enterEvent(QEnterEvent*) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // The owner and reference are copied to locals before close(), so the settings call reads
        // none of the row's members after the popover is closed.
        ModelSwitcher* owner = m_owner;
        const QString ref = m_ref;
        owner->close();
        owner->m_settings.setDefaultModel(ref);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::inkHover);
            p.drawRoundedRect(QRectF(rect()), Theme::radiusControl, Theme::radiusControl);
        }
        // Only the default row is drawn in the accent colour with a check; the other rows leave
        // the 24 px margin empty, so the names line up.
        const QColor fg = m_default ? Theme::accent : Theme::inkText;
        if (m_default)
            Icons::paint(p, QRectF(8, (height() - 11) / 2.0, 11, 11), QStringLiteral("check"), fg);
        p.setFont(Theme::interfaceFont(Theme::textLabel));
        p.setPen(fg);
        // The name starts at x 24 and is elided to the width less 30, which leaves 6 px on the
        // right; a row 200 px wide gives the name 170 px.
        p.drawText(QRect(24, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_name, Qt::ElideRight, width() - 30));
    }

private:
    ModelSwitcher* m_owner;
    QString m_ref;
    QString m_name;
    bool m_default = false;
    bool m_hover = false;
};

ModelSwitcher::ModelSwitcher(AiSettingsStore& settings, QWidget* anchor)
    : Popover(QStringLiteral("选择模型 MODEL"), popoverWidth, 0.5, anchor), m_settings(settings)
{
    setObjectName(QStringLiteral("modelSwitcher"));
    setFooter(QStringLiteral("在设置 Settings 中配置 API Key 与启用模型"));
}

void ModelSwitcher::rebuild()
{
    // Rows stay where they are and only take the new state: the stores
    // change on every frame of a streaming reply, and a row made anew
    // between a press and its release would lose the click.
    QHash<QString, QWidget*> old = std::exchange(m_items, {});
    QList<QWidget*> items;
    // Takes the widget stored under `key` last time, or makes one, then records it for the next
    // rebuild and appends it in display order.
    const auto keep = [&](const QString& key, auto make) {
        QWidget* w = old.take(key);
        if (!w)
            w = make();
        m_items.insert(key, w);
        items.append(w);
        return w;
    };
    const AiSettings& s = m_settings.state();
    if (s.enabledModels.isEmpty()) {
        keep(QStringLiteral("empty"), [this] {
            QLabel* empty = makeLabel(QStringLiteral("暂无已启用模型，请先在设置中配置 API Key 并勾选模型"),
                                      Theme::interfaceFont(Theme::textCaption), Theme::inkDim, this);
            empty->setObjectName(QStringLiteral("emptyText"));
            empty->setWordWrap(true);
            empty->setContentsMargins(8, 6, 8, 6);
            return empty;
        });
    }
    // The catalogue, then the author's own services in the order added.
    for (const Provider& provider : providerCatalogue() + s.customProviders) {
        bool headed = false;
        for (const ProviderModel& model : provider.models) {
            const QString ref = makeModelRef(provider.id, model.id);
            if (!s.enabledModels.contains(ref))
                continue;
            if (!headed) {
                // The key holds the provider's name as well as its id. A renamed provider
                // therefore gets a new heading instead of a label still showing its old name,
                // which is set only when the label is made.
                keep(u'#' + provider.id + u'#' + provider.name, [this, &provider] {
                    QLabel* group = makeLabel(provider.name, Theme::interfaceFont(Theme::textSm, 600),
                                              Theme::inkFaint, this);
                    group->setObjectName(QStringLiteral("groupHeading"));
                    group->setContentsMargins(8, 6, 8, 2);
                    return group;
                });
                headed = true;
            }
            // setModel runs on every rebuild, so a kept row follows changes to the model's name
            // and to the default.
            auto* row = static_cast<Row*>(keep(ref, [this, &ref] { return new Row(ref, this); }));
            row->setModel(model.name, ref == s.defaultModel);
        }
    }
    setRows(items, old.values());
}
