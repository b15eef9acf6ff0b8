/*
 * Shows the navigation column beside a scroll area holding the current settings page. showPage()
 * finds the id in settingsPages(), marks its entry, builds a fresh page through makePage() inside
 * a width-capped canvas and swaps it in for the old one. The navigation's model badge follows the
 * store's enabledModels count through its changed signal. The data page's reset runs through
 * resetSettings(), which emits startOverRequested() once the store has finished.
 */
#include "ui/settings/settingsview.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "assistant/aisettingsstore.h"
#include "ui/settings/aboutpage.h"
#include "ui/settings/appearancepage.h"
#include "ui/settings/datapage.h"
#include "ui/settings/editorpage.h"
#include "ui/settings/modelservicepage.h"
#include "ui/settings/settingscontrols.h"
#include "ui/settings/settingsnav.h"

SettingsView::SettingsView(AiSettingsStore& aiSettings, AgentService& agent, EditorSettings& editorSettings,
                           Updater& updater, ProcessService& process, QWidget* parent)
    : Panel(Fill::InkBg, Edge::None, parent), m_aiSettings(aiSettings), m_agent(agent),
      m_editorSettings(editorSettings), m_updater(updater), m_process(process)
{
    setObjectName(QStringLiteral("settingsView"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    m_nav = new SettingsNav(this);
    h->addWidget(m_nav);
    m_scroll = new QScrollArea(this);
    // widgetResizable lets the canvas follow the viewport's width, which the width cap in
    // showPage() relies on; horizontal scrolling is off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is not filled, so the view's own background shows behind the page.
    m_scroll->viewport()->setAutoFillBackground(false);
    h->addWidget(m_scroll, 1);

    connect(m_nav, &SettingsNav::pageChosen, this, &SettingsView::showPage);
    // The count is also run once right away, so the badge is right before the store first changes.
    const auto count = [this] { m_nav->setEnabledCount(int(m_aiSettings.state().enabledModels.size())); };
    connect(&m_aiSettings, &AiSettingsStore::changed, this, count);
    count();
    showPage(QStringLiteral("model"));
}

void SettingsView::showEvent(QShowEvent* event)
{
    Panel::showEvent(event);
    // Every opening of the view starts on the model-service page.
    if (!event->spontaneous())
        showPage(QStringLiteral("model"));
}

void SettingsView::showPage(const QString& id)
{
    const auto& pages = settingsPages();
    const auto info = std::find_if(pages.begin(), pages.end(), [&id](const auto& p) { return p.id == id; });
    // An unknown id changes nothing: the current page and its mark stay.
    if (info == pages.end())
        return;
    m_current = id;
    m_nav->setCurrent(id);

    // Centred, at most 760 px wide, with a 32 px margin on every side.
    auto* canvas = new QWidget;
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(contentMaxWidth);
    centre->addWidget(content, 1, Qt::AlignTop);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(20);
    v->addWidget(makePageHeading(info->name, info->subtitle, content));
    // makePage() returns a widget without a parent; it is parented into content here, and m_page,
    // a QPointer, reads null once that page is deleted.
    m_page = makePage(id);
    m_page->setParent(content);
    v->addWidget(m_page);
    v->addStretch(1);
    // The old page goes with its canvas, and with it its own flags; later,
    // since it may hold the control whose signal led here.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // setWidget() gives the scroll area ownership of the new canvas.
    m_scroll->setWidget(canvas);
}

QWidget* SettingsView::makePage(const QString& id)
{
    if (id == QLatin1String("editor"))
        return new EditorPage(m_editorSettings);
    if (id == QLatin1String("appearance"))
        return new AppearancePage(m_aiSettings);
    if (id == QLatin1String("data")) {
        auto* page = new DataPage;
        connect(page, &DataPage::resetRequested, this, [this] { resetSettings(); });
        connect(page, &DataPage::exportRequested, this, &SettingsView::exportRequested);
        connect(page, &DataPage::importRequested, this, &SettingsView::importRequested);
        return page;
    }
    if (id == QLatin1String("about"))
        return new AboutPage(m_updater, m_process);
    // Any other id, "model" included, gets the model-service page.
    return new ModelServicePage(m_aiSettings, m_agent);
}

QCoro::Task<> SettingsView::resetSettings()
{
    // One reset at a time: a second press while the keys are being removed
    // must not start the interface over twice.
    if (m_resetting)
        co_return;
    m_resetting = true;
    co_await m_aiSettings.reset();
    // The flag is cleared before the signal, so whatever startOverRequested() sets off may reset
    // again.
    m_resetting = false;
    Q_EMIT startOverRequested();
}
