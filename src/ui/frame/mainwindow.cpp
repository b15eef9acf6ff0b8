#include "ui/frame/mainwindow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/frame/dragarea.h"
#include "ui/frame/framelessresize.h"
#include "host/commandregistry.h"
#include "host/hostconfig.h"
#include "ui/shared/theme.h"

MainWindow::MainWindow(const WindowSettings& settings, CommandRegistry& commands, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(settings.label);
    setWindowTitle(settings.title);
    setMinimumSize(settings.minimumSize);
    resize(settings.initialSize);
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleBar = buildTitleBar(commands);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_statusBar = new QWidget(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setFixedHeight(24);

    layout->addWidget(m_titleBar);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_statusBar);

    const QString bg = Theme::inkBg.name(), panel = Theme::inkPanel.name(), border = Theme::inkBorder.name();
    setStyleSheet(
        QStringLiteral("MainWindow, #body, #editorPanel, #workflowView, #extensionsView, #settingsView "
                       "{ background: %1; }"
                       "#titleBar, #statusBar, #explorerPanel, #aiPanel { background: %2; }"
                       "#explorerPanel { border-right: 1px solid %3; }"
                       "#aiPanel { border-left: 1px solid %3; }"
                       "#bottomPanel { background: %2; border-top: 1px solid %3; }")
            .arg(bg, panel, border));

    new DragArea(this, [&commands] { (void)commands.invoke(QStringLiteral("win_maximize")); });
    if (settings.resizable)
        new FramelessResize(this);
}

QWidget* MainWindow::buildTitleBar(CommandRegistry& commands)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(36);
    DragArea::markDragArea(bar);

    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(0);
    auto* name = new QLabel(QStringLiteral("ZENTORA"), bar);
    DragArea::markDragArea(name);
    row->addWidget(name);
    row->addStretch(1);

    const auto addButton = [&](const QString& id, const QString& text, const QString& command) {
        auto* b = new QToolButton(bar);
        b->setObjectName(id);
        b->setText(text);
        b->setFixedSize(32, 28);
        connect(b, &QToolButton::clicked, this, [&commands, command] { (void)commands.invoke(command); });
        row->addWidget(b);
    };
    addButton(QStringLiteral("minimize"), QStringLiteral("—"), QStringLiteral("win_minimize"));
    addButton(QStringLiteral("maximize"), QStringLiteral("□"), QStringLiteral("win_maximize"));
    addButton(QStringLiteral("close"), QStringLiteral("✕"), QStringLiteral("win_close"));
    return bar;
}

void MainWindow::centreOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    QRect frame(QPoint(), size());
    frame.moveCenter(avail.center());
    move(frame.topLeft());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    QWidget::closeEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // No platform context menu anywhere in the window.
    event->accept();
}

void MainWindow::setFrame(QWidget* titleBar, QWidget* body, QWidget* statusBar)
{
    auto* box = static_cast<QVBoxLayout*>(layout());
    const QList<QWidget*> old{m_titleBar, m_body, m_statusBar};
    for (QWidget* w : old) {
        box->removeWidget(w);
        w->deleteLater();
    }
    m_titleBar = titleBar;
    m_body = body;
    m_statusBar = statusBar;
    box->addWidget(titleBar);
    box->addWidget(body, 1);
    box->addWidget(statusBar);
}
