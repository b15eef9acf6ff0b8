#include "ui/palette/commandpalette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/palette/palettelist.h"
#include "ui/shared/card.h"
#include "ui/shared/label.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "workspace/uistore.h"

namespace {

constexpr int sideMargin = 16; // kept free beside the panel in a narrow window
constexpr int footerHeight = 30;

// The panel's box: a card with the large shadow, a line above the footer. It
// keeps presses to itself, so they never reach the backdrop.
class PalettePanel : public QWidget
{
public:
    explicit PalettePanel(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("palettePanel"));
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder);
        p.setPen(Theme::inkBorder);
        const int y = height() - footerHeight;
        p.drawLine(1, y, width() - 2, y);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

CommandPalette::CommandPalette(UiStore& ui, BookStore& book, AiSettingsStore& ai, PipelineStore& pipeline,
                               QWidget* window)
    : QWidget(window), m_ui(ui), m_book(book), m_ai(ai), m_pipeline(pipeline)
{
    setObjectName(QStringLiteral("commandPalette"));
    setFocusPolicy(Qt::StrongFocus);
    hide();
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }

    m_panel = new PalettePanel(this);
    Theme::applyShadow(m_panel, Theme::Shadow::Large);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_input = new TextField(m_panel);
    m_input->setObjectName(QStringLiteral("paletteInput"));
    m_input->setPlaceholderText(QStringLiteral("输入命令 Type a command…"));
    m_input->setFont(Theme::interfaceFont(Theme::textMd));
    m_input->installEventFilter(this);
    // A click anywhere on the palette leaves the keys with the input.
    setFocusProxy(m_input);
    auto* inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(8, 8, 8, 4);
    inputRow->addWidget(m_input);
    column->addLayout(inputRow);

    m_list = new PaletteList(m_selection, m_panel);
    column->addWidget(m_list);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 0, 14, 0);
    footer->setSpacing(14);
    for (const QString& hint :
         {QStringLiteral("↑↓ 选择"), QStringLiteral("↵ 执行"), QStringLiteral("esc 关闭")})
        footer->addWidget(makeLabel(hint, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, m_panel));
    footer->addStretch(1);
    auto* footerBox = new QWidget(m_panel);
    footerBox->setFixedHeight(footerHeight);
    footerBox->setLayout(footer);
    column->addWidget(footerBox);

    connect(m_input, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_selection.setQuery(text);
        selectionChanged();
    });
    connect(m_list, &PaletteList::rowHovered, this, [this](int row) {
        m_selection.select(row);
        selectionChanged();
    });
    connect(m_list, &PaletteList::rowClicked, this, &CommandPalette::runRow);
    connect(&m_ui, &UiStore::changed, this, &CommandPalette::sync);
    sync();
}

void CommandPalette::sync()
{
    const bool open = m_ui.state().paletteOpen;
    const bool dialog = m_ui.state().dialog.has_value();
    if (open && !m_open)
        openNow();
    else if (!open && m_open)
        closeNow();
    else if (m_open && m_dialogShown && !dialog)
        m_input->setFocus(Qt::OtherFocusReason); // a dialog shown over the palette gives the keys back
    m_dialogShown = dialog;
}

void CommandPalette::openNow()
{
    m_open = true;
    // What the entries show is fixed at this moment: the chapters and the current model.
    m_selection.reset(
        paletteEntries(m_book, m_ai, m_pipeline, [&ui = m_ui] { ui.requestExport(QStringLiteral("docx")); }));
    {
        const QSignalBlocker quiet(m_input);
        m_input->clear();
    }
    QWidget* focus = QApplication::focusWidget();
    m_focusBefore = focus && focus->window() == window() && !isAncestorOf(focus) ? focus : nullptr;
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    m_list->sync();
    relayout();
    m_input->setFocus(Qt::PopupFocusReason);
}

void CommandPalette::closeNow()
{
    m_open = false;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    // Hand the keys back to where they went before, unless the author's choice moved them on.
    if (hadFocus && m_focusBefore && m_focusBefore->isVisible())
        m_focusBefore->setFocus(Qt::PopupFocusReason);
    m_focusBefore = nullptr;
}

void CommandPalette::close()
{
    m_ui.setPalette(false);
}

void CommandPalette::runRow(int row)
{
    if (row < 0 || row >= m_selection.matchCount())
        return;
    // Closed first, so what the command opens (a document, a dialog) gets the keys.
    const std::function<void()> run = m_selection.match(row).run;
    close();
    if (run)
        run();
}

void CommandPalette::selectionChanged()
{
    m_list->sync();
    relayout();
}

void CommandPalette::relayout()
{
    const int width = std::min(panelWidth, std::max(0, this->width() - 2 * sideMargin));
    m_panel->setFixedWidth(width);
    QLayout* layout = m_panel->layout();
    layout->activate();
    const int height = layout->sizeHint().height();
    m_panel->setFixedHeight(height);
    m_panel->move((this->width() - width) / 2, int(this->height() * topShare));
}

bool CommandPalette::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Down:
        m_selection.moveDown();
        selectionChanged();
        return true;
    case Qt::Key_Up:
        m_selection.moveUp();
        selectionChanged();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With nothing matching, Enter does nothing and the palette stays.
        if (m_selection.selectedEntry())
            runRow(m_selection.selected());
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

void CommandPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::backdrop);
}

void CommandPalette::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void CommandPalette::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the backdrop go no further, to the widgets under it.
    if (!handleKey(event->key()))
        event->accept();
}

bool CommandPalette::focusNextPrevChild(bool)
{
    // Tab must not carry the focus to the widgets under the backdrop.
    return true;
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (m_open)
            relayout();
    } else if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrows, Enter and Escape with no modifier belong to the palette, not the field.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && handleKey(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
