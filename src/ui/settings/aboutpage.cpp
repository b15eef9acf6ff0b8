/*
 * Builds the about page on a painted card: icon, name and version, the update check button with a
 * status line under it, and the privacy note. Pressing the button runs startCheck, which marks the
 * page busy and hands off to the static coroutine runCheck. That coroutine reports download
 * progress and the final outcome through setStatus, but only while the page still exists, which a
 * QPointer tracks. setStatus keeps m_status, the label and the statusChanged signal in step, and
 * an empty status hides the line.
 */
#include "ui/settings/aboutpage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/update/runupdate.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

// The icon's side in pixels: the built-in image is scaled to it, the fallback mark is drawn at it,
// and the icon label is fixed to it.
constexpr int iconSize = 64;
// The widest the status line and the privacy line may wrap to, passed to centred.
constexpr int statusWidth = 420;
constexpr int privacyWidth = 360;
// The button's idle text, shared by the constructor and setBusy, so leaving the busy state
// restores it.
const QString checkText = QStringLiteral("检查更新 Check for Updates");

// The centred card the page's content sits on.
class AboutCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Fills the whole widget with the shared card look; the padding comes from the 32-pixel
    // margins on the card's own layout.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCard(p, QRectF(rect()), Theme::inkPanel, Theme::inkBorder);
    }
};

QPixmap programIcon()
{
    // The program's icon is built into the executable; a build without it
    // (the tests) shows the feather mark.
    const QPixmap icon(QStringLiteral(":/zentora/icon.png"));
    // A missing resource gives a null pixmap, and that is what selects the fallback mark.
    if (!icon.isNull())
        return icon.scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return Icons::pixmap(QStringLiteral("feather"), iconSize, Theme::accent);
}

// A wrapped label at most `width` wide, centred. (An alignment flag on a
// wrapped label would cut its height.)
QHBoxLayout* centred(QLabel* label, int width)
{
    // Equal stretches on both sides, with the label weighted 100, give the label nearly all the
    // room up to its maximum width, and the rest splits evenly. For example, in a 600-wide line
    // with statusWidth 420, the label takes 420 and each stretch takes about 90.
    auto* line = new QHBoxLayout;
    label->setMaximumWidth(width);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    line->addStretch(1);
    line->addWidget(label, 100);
    line->addStretch(1);
    return line;
}

} // namespace

AboutPage::AboutPage(Updater& updater, ProcessService& process, QWidget* parent)
    : QWidget(parent), m_updater(updater), m_process(process)
{
    // Zero margins let the card fill the page.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new AboutCard(this);
    outer->addWidget(card);

    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(32, 32, 32, 32);
    v->setSpacing(8);
    auto* icon = new QLabel(card);
    icon->setFixedSize(iconSize, iconSize);
    icon->setPixmap(programIcon());
    v->addWidget(icon, 0, Qt::AlignHCenter);
    v->addWidget(
        makeLabel(QStringLiteral("Zentora"), Theme::interfaceFont(Theme::textXl, 700), Theme::inkText, card),
        0, Qt::AlignHCenter);
    v->addWidget(makeLabel(QStringLiteral("AI 小说创作工作台 · v1.4.0"),
                           Theme::interfaceFont(Theme::textCaption), Theme::inkDim, card),
                 0, Qt::AlignHCenter);
    v->addSpacing(8);

    m_check = new QPushButton(checkText, card);
    m_check->setObjectName(QStringLiteral("checkButton"));
    m_check->setProperty("variant", QStringLiteral("primary"));
    m_check->setCursor(Qt::PointingHandCursor);
    v->addWidget(m_check, 0, Qt::AlignHCenter);

    // Starts empty and hidden; setStatus shows it once a check gives it text.
    m_statusLine = makeLabel({}, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, card);
    m_statusLine->setObjectName(QStringLiteral("updateStatus"));
    m_statusLine->setWordWrap(true);
    m_statusLine->setAlignment(Qt::AlignCenter);
    m_statusLine->hide();
    v->addLayout(centred(m_statusLine, statusWidth));
    v->addSpacing(12);

    auto* privacy = makeLabel(
        QStringLiteral(
            "本地优先：文稿与 API Key 全部存储于本机工作区文件夹，AI 请求仅在你主动对话时发送至所选厂商。"),
        Theme::interfaceFont(Theme::textSm), Theme::inkFaint, card);
    privacy->setWordWrap(true);
    privacy->setAlignment(Qt::AlignCenter);
    v->addLayout(centred(privacy, privacyWidth));

    connect(m_check, &QPushButton::clicked, this, &AboutPage::startCheck);
}

QString AboutPage::downloadText(qint64 bytes)
{
    // Binary megabytes with one decimal: 1572864 bytes gives 1.5, so the text reads 已下载 1.5 MB.
    const double mb = double(bytes) / 1024.0 / 1024.0;
    return QStringLiteral("正在下载更新，已下载 %1 MB…").arg(QString::number(mb, 'f', 1));
}

QString AboutPage::resultText(const UpdateResult& result)
{
    // An error takes precedence. Otherwise an available update reports the installed version, and
    // when neither holds the program is current.
    if (result.error)
        return QStringLiteral("检查失败：") + *result.error;
    if (result.available)
        return QStringLiteral("已安装 v%1，应用即将重启…").arg(result.version);
    return QStringLiteral("已是最新版本 Up to date");
}

void AboutPage::startCheck()
{
    // The button is disabled first, so a second press cannot start another check while this one
    // runs.
    setBusy(true);
    setStatus(QStringLiteral("正在检查更新…"));
    // The returned task is not awaited, so the coroutine carries on after startCheck returns. It
    // is static and gets a guarded pointer, so it can outlive the page.
    runCheck(QPointer<AboutPage>(this), &m_updater, &m_process);
}

QCoro::Task<> AboutPage::runCheck(QPointer<AboutPage> page, Updater* updater, ProcessService* process)
{
    // The page may be left (and deleted) while the check runs: every step
    // asks whether it is still there.
    const auto onProgress = [page](qint64 total) {
        // Progress may arrive after the page is gone, so the guarded pointer is checked on every
        // call.
        if (page)
            page->setStatus(downloadText(total));
    };
    auto run = runUpdate(updater, process, onProgress);
    const UpdateResult result = co_await run;
    // When the await resumes, the page may have been deleted; then nothing is touched and the
    // result is dropped.
    if (!page)
        co_return;
    page->setBusy(false);
    page->setStatus(resultText(result));
}

void AboutPage::setBusy(bool busy)
{
    // Busy disables the button and shows the checking text; idle re-enables it and restores
    // checkText.
    m_check->setEnabled(!busy);
    m_check->setText(busy ? QStringLiteral("检查中…") : checkText);
}

void AboutPage::setStatus(const QString& status)
{
    m_status = status;
    m_statusLine->setText(status);
    // An empty status hides the line instead of leaving a blank gap.
    m_statusLine->setVisible(!status.isEmpty());
    // Emitted on every call, even when the text has not changed.
    Q_EMIT statusChanged(status);
}
