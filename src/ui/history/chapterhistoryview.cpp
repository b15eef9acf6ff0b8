/*
 * Shows one chapter's recorded states as a list beside two diff panes, and can write a chosen
 * state back. reload fetches the states from ChapterHistory, fills the list with each state's word
 * change and picks the row to show. showState fetches that state's text, and compare diffs it
 * against the current text, marking removed ranges in the state pane and added ranges in the
 * current pane. m_busy counts pending fetches, and settled fires when the list is empty or a shown
 * state arrives with no fetch pending. restore writes the shown text through BookStore. The
 * recorded and changed signals keep both sides current.
 */
#include "chapterhistoryview.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

#include "diffmarks.h"
#include "ui/frame/appstores.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/chapterhistory.h"
#include "workspace/doctext.h"
#include "workspace/paths.h"

namespace {

constexpr int listWidth = 230;
constexpr int rowHeight = 44;
// Each item holds the state id under UserRole and the word delta under the next role. The delta
// text rides in ToolTipRole.
constexpr int stateIdRole = Qt::UserRole;
constexpr int deltaRole = Qt::UserRole + 1;

// "+120 字", "-35 字" or "0 字".
QString deltaText(qsizetype delta)
{
    // The sign is added by hand around the grouped magnitude: -1234 becomes "-" plus grouped(1234)
    // plus " 字".
    const QString n = NumberFormat::grouped(qint64(delta < 0 ? -delta : delta));
    if (delta > 0)
        return QStringLiteral("+") + n + QStringLiteral(" 字");
    if (delta < 0)
        return QStringLiteral("-") + n + QStringLiteral(" 字");
    return QStringLiteral("0 字");
}

// A row: time and cause on the first line, the word change on the second.
class StateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), rowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // A 2-pixel inset keeps neighbouring row cards apart.
        const QRectF r = QRectF(option.rect).adjusted(2, 2, -2, -2);
        const bool selected = option.state & QStyle::State_Selected;
        const bool hot = option.state & QStyle::State_MouseOver;
        if (selected)
            paintCard(*p, r, Theme::accentSoft, Theme::alpha(Theme::accent, 0.5), Theme::radiusControl);
        else if (hot)
            paintCard(*p, r, Theme::inkHover, Theme::inkHover, Theme::radiusControl);
        const QRectF text = r.adjusted(10, 4, -10, -4);
        p->setFont(Theme::interfaceFont(Theme::textLabel, 500));
        p->setPen(Theme::inkText);
        // The top half of the text rect holds the display text (time and cause); the bottom half
        // holds the ToolTipRole text.
        p->drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        const qsizetype delta = index.data(deltaRole).toLongLong();
        p->setFont(Theme::interfaceFont(Theme::textCaption));
        // The sign of deltaRole picks the colour: positive uses the done colour, negative the
        // failed colour, zero the faint ink.
        p->setPen(delta > 0 ? Theme::stateDone : delta < 0 ? Theme::stateFailed : Theme::inkFaint);
        p->drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::ToolTipRole).toString());
        p->restore();
    }
};

QLabel* caption(const QString& text, QWidget* parent)
{
    return makeLabel(text, Theme::interfaceFont(Theme::textSm, 600, Theme::spacingWide), Theme::inkDim,
                     parent);
}

} // namespace

// Every later comparison, with activeDoc and with the paths from recorded, uses the normalised
// m_path.
ChapterHistoryView::ChapterHistoryView(BookStore& book, ChapterHistory& history, const QString& path,
                                       QWidget* host)
    : HistoryOverlay(QStringLiteral("历史版本 History · ") + baseName(path), host), m_book(book),
      m_history(history), m_path(normalizePath(path))
{
    setObjectName(QStringLiteral("chapterHistoryView"));
    auto* body = new QHBoxLayout;
    body->setSpacing(12);

    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    side->addWidget(caption(QStringLiteral("版本 VERSIONS"), box()));
    m_list = new QListWidget(box());
    m_list->setFixedWidth(listWidth);
    m_list->setItemDelegate(new StateDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    side->addWidget(m_list, 1);
    m_empty = makeLabel(QStringLiteral("还没有历史版本 No history yet"),
                        Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, box());
    m_empty->setWordWrap(true);
    m_empty->setFixedWidth(listWidth);
    // Shown only when reload finds no states.
    m_empty->hide();
    side->addWidget(m_empty);
    body->addLayout(side);

    auto* stateColumn = new QVBoxLayout;
    stateColumn->setSpacing(6);
    m_stateCaption = caption(QStringLiteral("此版本 THIS VERSION"), box());
    stateColumn->addWidget(m_stateCaption);
    m_statePane = new DiffPane(box());
    stateColumn->addWidget(m_statePane, 1);
    body->addLayout(stateColumn, 1);

    auto* currentColumn = new QVBoxLayout;
    currentColumn->setSpacing(6);
    currentColumn->addWidget(caption(QStringLiteral("当前 CURRENT"), box()));
    m_currentPane = new DiffPane(box());
    currentColumn->addWidget(m_currentPane, 1);
    body->addLayout(currentColumn, 1);
    content()->addLayout(body, 1);

    auto* footer = new QHBoxLayout;
    m_summary = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::inkDim, box());
    footer->addWidget(m_summary, 1);
    m_restore = new QPushButton(QStringLiteral("恢复此版本 Restore"), box());
    m_restore->setIcon(
        Icons::icon(QStringLiteral("restore"), 14, Theme::white, Theme::alpha(Theme::white, 0.4)));
    m_restore->setToolTip(QStringLiteral("先记录当前内容，再恢复为此版本 Records the current text first"));
    setButtonVariant(m_restore, QStringLiteral("primary"));
    // Stays disabled until updateRestore finds a readable state whose text differs from the
    // current text.
    m_restore->setEnabled(false);
    footer->addWidget(m_restore);
    content()->addLayout(footer);

    // The coroutines are started without being awaited. Each guards itself with a QPointer in case
    // the view is gone when its fetch returns.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { (void)showState(row); });
    connect(m_restore, &QPushButton::clicked, this, [this] { (void)restore(); });
    // Only a state recorded for this chapter reloads the list.
    connect(&m_history, &ChapterHistory::recorded, this, [this](const QString& p) {
        if (p == m_path)
            (void)reload();
    });
    // The current text follows the editor and the assistant.
    connect(&m_book, &BookStore::changed, this, [this] {
        // changed fires for any store change. Checking against m_comparedCurrent skips the diff
        // when this chapter's text did not move.
        if (currentText() != m_comparedCurrent)
            compare();
    });
    (void)reload();
}

QString ChapterHistoryView::currentText() const
{
    const auto& state = m_book.state();
    // The open document is read from the editor's live content, with line endings normalised like
    // the shown state. Any other chapter comes from the store's cache.
    if (state.activeDoc == m_path)
        return normalizeLineEndings(state.content);
    return m_book.cachedText(m_path);
}

QCoro::Task<> ChapterHistoryView::reload()
{
    QPointer<ChapterHistoryView> self(this);
    // The count is raised before each await and lowered after it, so isBusy covers the fetch.
    ++m_busy;
    auto pending = m_history.states(m_path);
    const QList<HistoryState> states = co_await pending;
    if (!self)
        co_return;
    --m_busy;
    // A new state (the text a restore or a write just replaced) is shown at
    // once; otherwise the state shown stays.
    const bool grew = !states.isEmpty() && (m_states.isEmpty() || states.first().id != m_states.first().id);
    const QString keep = grew ? states.first().id : m_shownId;
    m_states = states;
    // Signals are blocked during the rebuild, so clear and the new items start no showState; the
    // chosen row is shown explicitly below.
    m_list->blockSignals(true);
    m_list->clear();
    int row = 0;
    for (int i = 0; i < m_states.size(); ++i) {
        const HistoryState& s = m_states[i];
        // Each row's change is its words minus the next, older row's words. The oldest row shows
        // its total instead: words 1500, 1200, 1000 give +300, +200 and the total 1000.
        const qsizetype delta = i + 1 < m_states.size() ? s.words - m_states[i + 1].words : s.words;
        auto* item = new QListWidgetItem(
            QDateTime::fromMSecsSinceEpoch(s.timeMs).toLocalTime().toString(QStringLiteral("MM-dd HH:mm")) +
                QStringLiteral(" · ") + s.cause,
            m_list);
        item->setData(stateIdRole, s.id);
        item->setData(deltaRole, qint64(delta));
        item->setData(Qt::ToolTipRole, (i + 1 < m_states.size() ? deltaText(delta)
                                                                : NumberFormat::grouped(qint64(s.words)) +
                                                                      QStringLiteral(" 字")));
        if (s.id == keep)
            row = i;
    }
    m_empty->setVisible(m_states.isEmpty());
    m_list->setVisible(!m_states.isEmpty());
    m_summary->setText(m_states.isEmpty() ? QString()
                                          : QStringLiteral("共 %1 个版本 · 最早 %2")
                                                .arg(m_states.size())
                                                .arg(QDateTime::fromMSecsSinceEpoch(m_states.last().timeMs)
                                                         .toLocalTime()
                                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // With no states, the shown state is reset and compare still runs. The current pane then shows
    // the text unmarked and Restore is disabled.
    if (m_states.isEmpty()) {
        m_list->blockSignals(false);
        m_shownId.clear();
        m_shownText.clear();
        m_shownReadable = false;
        m_statePane->clear();
        // Clearing the placeholder removes a message an earlier unreadable state may have left.
        m_statePane->setPlaceholderText(QString());
        compare();
        Q_EMIT settled();
        co_return;
    }
    // Signals are still blocked here, so showState is awaited directly and reload finishes only
    // after the text fetch.
    m_list->setCurrentRow(row);
    m_list->blockSignals(false);
    co_await showState(row);
}

QCoro::Task<> ChapterHistoryView::showState(int row)
{
    // Rows out of range, such as -1 for no current row, do nothing.
    if (row < 0 || row >= m_states.size())
        co_return;
    QPointer<ChapterHistoryView> self(this);
    const QString id = m_states[row].id;
    ++m_busy;
    auto pending = m_history.text(m_path, id);
    const std::optional<QString> text = co_await pending;
    if (!self)
        co_return;
    --m_busy;
    // Another row was chosen meanwhile: that one is shown.
    if (m_list->currentRow() != row || row >= m_states.size() || m_states[row].id != id)
        co_return;
    m_shownId = id;
    // States recorded by earlier versions may keep a file's "\r\n": compared
    // and shown with "\n", as the editor shows the text, so that only real
    // changes are marked and the marks sit where the panes show them.
    m_shownReadable = text.has_value();
    m_shownText = normalizeLineEndings(text.value_or(QString()));
    m_stateCaption->setText(QStringLiteral("此版本 THIS VERSION · ") + m_list->item(row)->text());
    compare();
    // settled fires only when no other reload or fetch is pending.
    if (m_busy == 0)
        Q_EMIT settled();
}

void ChapterHistoryView::compare()
{
    const QString current = currentText();
    m_comparedCurrent = current;
    // With no state shown, the current pane shows the text unmarked and updateRestore disables the
    // button.
    if (m_shownId.isEmpty()) {
        m_currentPane->showMarked(current, {}, DiffPane::Mark::Added);
        updateRestore();
        return;
    }
    if (!m_shownReadable) {
        // Nothing to compare with: the pane says so instead of showing an empty text.
        m_statePane->clear();
        m_statePane->setPlaceholderText(QStringLiteral("无法读取此版本 This version cannot be read"));
        m_currentPane->showMarked(current, {}, DiffPane::Mark::Added);
        updateRestore();
        return;
    }
    m_statePane->setPlaceholderText(QString());
    // One diff feeds both panes: old-side ranges are struck in the state pane, and new-side ranges
    // are highlighted in the current pane.
    const QList<DiffHunk> hunks = diffHunks(m_shownText, current);
    m_statePane->showMarked(m_shownText, removedRanges(hunks), DiffPane::Mark::Removed);
    m_currentPane->showMarked(current, addedRanges(hunks), DiffPane::Mark::Added);
    updateRestore();
}

void ChapterHistoryView::updateRestore()
{
    // A document the editor holds read-only (not UTF-8) is never written.
    const bool locked = m_book.state().activeDoc == m_path && m_book.state().readOnly;
    // Restore is also off when the shown text already equals the current text, since it would
    // change nothing.
    m_restore->setEnabled(!m_shownId.isEmpty() && m_shownReadable && m_shownText != m_comparedCurrent &&
                          !locked);
}

QCoro::Task<> ChapterHistoryView::restore()
{
    if (m_shownId.isEmpty() || !m_shownReadable)
        co_return;
    QPointer<ChapterHistoryView> self(this);
    // Disabling the button before the await blocks a second click. compare re-enables it through
    // updateRestore.
    m_restore->setEnabled(false);
    // A local copy is written, because m_shownText can change if another fetch completes during
    // the write.
    const QString text = m_shownText;
    const Status written = co_await m_book.applyDocEdit(m_path, text, HistoryCause::Restore);
    if (!self)
        co_return;
    // The error replaces the summary until the next reload rewrites it.
    if (!written.ok())
        m_summary->setText(QStringLiteral("恢复失败 Restore failed: ") + written.error());
    // Runs after both success and failure, so the panes and the button match the text as it now
    // is.
    compare();
}

ChapterHistoryView* openChapterHistory(const AppStores& stores, const QString& path, QWidget* host)
{
    auto* view = new ChapterHistoryView(stores.book, stores.history, path, host);
    view->show();
    // Raised and focused so the overlay sits above the window's content and takes the keys.
    view->raise();
    view->setFocus();
    return view;
}
