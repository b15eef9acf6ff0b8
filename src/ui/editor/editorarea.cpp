/*
 * Assembles the editor column: the tab strip, the breadcrumb bar, and a stack holding either the
 * writing page (read-only notice, optional find bar, EditorSurface) or the empty state. refresh
 * runs on each BookStore change and pushes the state into the children. Text flows both ways:
 * surface edits go to the store through onEdited, store text reaches the surface through
 * takeStoreText, and m_known keeps the last text both sides agreed on. While the RevealDriver
 * runs, the surface is read-only and edits are ignored. The popup menu, toolbar, pill, outline and
 * find bar are created on first use.
 */
#include "ui/editor/editorarea.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "assistant/aichatstore.h"
#include "ui/editor/breadcrumbbar.h"
#include "ui/editor/editormenus.h"
#include "ui/editor/emptystate.h"
#include "ui/editor/findbar.h"
#include "ui/editor/inlineactions.h"
#include "ui/editor/outlinepopover.h"
#include "ui/editor/revealdriver.h"
#include "ui/editor/selectiontoolbar.h"
#include "ui/editor/tabstrip.h"
#include "ui/editor/typingpill.h"
#include "ui/shared/label.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/filetree.h"
#include "workspace/paths.h"

namespace {

// The same string object, as the store hands back what it was given.
bool sameText(const QString& a, const QString& b)
{
    // Compares identity, not contents: equal size and the same character buffer, with any two
    // empty strings counted equal. Two different buffers holding equal text compare as different,
    // which sends callers down their slower path.
    return a.size() == b.size() && (a.constData() == b.constData() || a.isEmpty());
}

bool endsWithMd(const QString& name)
{
    return name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive);
}

QList<SiblingChapter> siblingChapters(const FileTree& tree, const QString& doc)
{
    QList<SiblingChapter> out;
    const auto chain = entryChain(tree, doc);
    if (chain.isEmpty())
        return out;
    // The siblings are the children of the document's parent folder, or the top level when the
    // chain has a single entry. For example, the chain [卷一, 第三章.md] lists 卷一's children.
    const FileTree& level = chain.size() >= 2 ? chain[chain.size() - 2]->children : tree;
    for (const FileNode& n : level) {
        // Only Markdown files count, and never the document itself.
        if (!n.isDir && endsWithMd(n.name) && n.path != doc)
            out.append({n.path, documentDisplayName(n.path)});
    }
    return out;
}

} // namespace

QString documentDisplayName(const QString& path)
{
    QString name = baseName(path);
    // Strips one .md or .txt ending, in any case: "第一章.MD" becomes "第一章", and "a.tar.txt" becomes
    // "a.tar". Other names are kept whole.
    if (name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        name.chop(3);
    else if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

EditorArea::EditorArea(BookStore& book, UiStore& ui, AiChatStore& chats, QWidget* parent)
    : Panel(Fill::InkBg, Edge::None, parent), m_book(book), m_ui(ui), m_chats(chats)
{
    setObjectName(QStringLiteral("editorPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabBar = new Panel(Fill::InkPanel, Edge::Bottom, this);
    auto* tabRow = new QVBoxLayout(m_tabBar);
    tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabs = new TabStrip(m_tabBar);
    tabRow->addWidget(m_tabs);
    column->addWidget(m_tabBar);

    m_crumbs = new BreadcrumbBar(this);
    column->addWidget(m_crumbs);

    m_body = new QStackedWidget(this);
    m_page = new QWidget;
    auto* pageColumn = new QVBoxLayout(m_page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    m_notice = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::stateRunning, m_page);
    m_notice->setObjectName(QStringLiteral("readOnlyNotice"));
    m_notice->setAlignment(Qt::AlignHCenter);
    m_notice->setContentsMargins(0, 6, 0, 6);
    m_notice->hide();
    pageColumn->addWidget(m_notice);
    m_surface = new EditorSurface(m_page);
    pageColumn->addWidget(m_surface, 1);
    m_body->addWidget(m_page);
    m_empty = new EmptyState;
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    m_reveal = new RevealDriver(m_book, *m_surface, this);
    // Watching the body's moves lets the outline follow it; see eventFilter.
    m_body->installEventFilter(this);

    connect(m_tabs, &TabStrip::activated, this, [this](const QString& path) { m_book.openDoc(path); });
    connect(m_tabs, &TabStrip::closeRequested, this, [this](const QString& path) { m_book.closeTab(path); });
    connect(m_tabs, &TabStrip::menuRequested, this, [this](const QString& path, QPoint pos) {
        // The tab counts as present only if a listed tab with this path is marked present.
        bool present = false;
        for (const TabInfo& t : m_tabs->tabs())
            present = present || (t.path == path && t.present);
        menu().open(
            pos, tabMenu({m_book, path, present, [this](const QString& p) { Q_EMIT historyRequested(p); }}));
    });
    connect(m_crumbs, &BreadcrumbBar::fileChosen, this,
            [this](const QString& path) { m_book.openDoc(path); });
    connect(m_crumbs, &BreadcrumbBar::aiToggled, this, [this] { m_book.toggleAiPanel(); });
    connect(m_crumbs, &BreadcrumbBar::outlineToggled, this, &EditorArea::toggleOutline);
    connect(m_crumbs, &BreadcrumbBar::historyToggled, this, [this] {
        if (!m_book.state().activeDoc.isEmpty())
            Q_EMIT historyRequested(m_book.state().activeDoc);
    });
    connect(m_empty, &EmptyState::newChapterRequested, this, [this] { m_book.createFile(QString()); });

    connect(m_surface, &EditorSurface::edited, this, &EditorArea::onEdited);
    connect(m_surface, &EditorSurface::selectionSettled, this, &EditorArea::onSelectionSettled);
    // Losing focus takes in any text the store got meanwhile, unless a reveal owns the surface.
    connect(m_surface, &EditorSurface::focusLeft, this, [this] {
        if (!m_reveal->running())
            takeStoreText(false);
    });
    connect(m_surface, &EditorSurface::viewMoved, this, &EditorArea::placeOverlays);
    connect(m_surface, &EditorSurface::findRequested, this, &EditorArea::openFind);
    connect(m_surface, &EditorSurface::findStepRequested, this, [this](bool forward) {
        // Stepping with no open find bar, or with no matches, opens the find bar instead of
        // moving.
        if (!m_findBar || m_findBar->isHidden() || m_findBar->matches().isEmpty())
            openFind(false);
        else if (forward)
            m_findBar->next();
        else
            m_findBar->previous();
    });
    connect(m_surface, &QWidget::customContextMenuRequested, this, &EditorArea::openContextMenu);

    connect(m_reveal, &RevealDriver::started, this, [this] {
        if (m_findBar)
            m_findBar->setLocked(true);
        hideToolbar();
        updatePill();
        typingPill()->show();
        placeOverlays();
    });
    connect(m_reveal, &RevealDriver::stopped, this, [this] {
        if (m_pill)
            m_pill->hide();
        m_pillFor.clear();
        m_surface->setReadOnly(m_book.state().readOnly);
        // The surface was closed to the author while it showed the write, so
        // nothing of theirs is lost: it shows the store's text now, the write
        // when it was applied, the earlier text when it failed. (When another
        // document became active, refresh() shows that one.)
        if (m_book.state().activeDoc == m_shownDoc)
            takeStoreText(true);
        if (m_findBar)
            m_findBar->setLocked(false);
    });

    // Lets the store insert text at the caret. The destructor clears this again, so the store
    // never calls into a destroyed area.
    m_book.setEditorInserter([this](const QString& text) { return m_surface->insertAtCaret(text); });
    connect(&m_book, &BookStore::changed, this, &EditorArea::refresh);
    refresh();
}

EditorArea::~EditorArea()
{
    m_book.setEditorInserter({});
}

PopupMenu& EditorArea::menu()
{
    if (!m_menu)
        m_menu = new PopupMenu(window());
    return *m_menu;
}

void EditorArea::refresh()
{
    const auto& s = m_book.state();
    // The driver is synced first, so every running() check below reflects this state.
    m_reveal->sync();

    if (s.activeDoc != m_shownDoc) {
        m_shownDoc = s.activeDoc;
        hideToolbar();
        m_surface->setHeading(s.activeDoc.isEmpty() ? QString() : documentDisplayName(s.activeDoc));
        // Always a new text document, even for the same text: the edit history
        // and the on-screen formats belong to the document they were made in.
        m_surface->showText(s.content);
        // The new document and the store now agree, which takeStoreText and refresh rely on to
        // spot later outside changes.
        m_known = s.content;
        // A selection recorded in the document left behind is no selection here.
        if (!s.selectedText.isEmpty())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_book.setSelection(m_surface->selectedPlainText(),
                                        m_surface->textCursor().selectionStart());
                },
                Qt::QueuedConnection);
    } else if (!m_reveal->running() && !sameText(s.content, m_known)) {
        // The same document's text changed in the store, not through the surface.
        takeStoreText(false);
    }
    // The surface is closed to the author when the store says so or while a reveal is writing into
    // it.
    m_surface->setReadOnly(s.readOnly || m_reveal->running());
    if (m_findBar)
        m_findBar->setLocked(m_reveal->running());
    m_notice->setText(s.readOnlyReason);
    // The notice appears only when the document is read-only and a reason is given.
    m_notice->setVisible(s.readOnly && !s.readOnlyReason.isEmpty());

    showTabs();
    showChain();
    showWords();
    m_crumbs->setAiPanelOpen(s.aiPanelOpen);
    if (m_outlineOpen)
        showOutlineEntries();
    if (m_reveal->running())
        updatePill();

    if (s.activeDoc.isEmpty()) {
        // The empty state is told whether the tree has any chapters at all.
        m_empty->setHasChapters(!listChapters(s.tree).isEmpty());
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_page);
    }
}

void EditorArea::takeStoreText(bool force)
{
    const QString& content = m_book.state().content;
    if (!force && m_surface->hasFocus())
        return; // the author's typing is what the store holds
    if (force || !sameText(content, m_known)) {
        // showText runs only when the surface shows a reveal or really differs, so text that
        // already matches keeps its document and undo history.
        if (m_surface->revealing() || m_surface->plainText() != content)
            m_surface->showText(content);
    }
    // Recorded even when nothing was shown, so the next comparison starts from this text.
    m_known = content;
}

void EditorArea::onEdited(const QString& text)
{
    // Changes made during a reveal are the reveal's own write, not the author's, and are not
    // stored.
    if (m_reveal->running())
        return;
    m_known = text;
    // Remembered so showWords can take the store's count for this exact text instead of counting
    // again.
    m_lastEdit = text;
    m_book.updateContent(text);
}

void EditorArea::showTabs()
{
    const auto& s = m_book.state();
    m_tabBar->setVisible(!s.openTabs.isEmpty());
    // Walked again only when the tree is replaced, not on every keystroke.
    if (s.tree.constData() != m_treeSeen || s.tree.size() != m_treeSize) {
        // Both the data pointer and the size are compared.
        m_treeSeen = s.tree.constData();
        m_treeSize = s.tree.size();
        m_present.clear();
        for (const FileNode* n : listMarkdownFiles(s.tree))
            m_present.insert(n->path);
        // A new tree may change the active document's chain, so the breadcrumb must be rebuilt.
        m_chainFor.clear();
    }
    const QSet<QString>& present = m_present;
    QList<TabInfo> tabs;
    for (const QString& path : s.openTabs) {
        TabInfo t;
        t.path = path;
        t.name = documentDisplayName(path);
        t.tooltip = relPath(path, s.workspacePath);
        t.active = path == s.activeDoc;
        // The store keeps one dirty flag, so only the active tab can show it.
        t.dirty = t.active && s.dirty;
        t.present = present.contains(path);
        tabs.append(t);
    }
    m_tabs->setTabs(tabs);
}

void EditorArea::showChain()
{
    const auto& s = m_book.state();
    // A chain is reused only for the same non-empty document; with no document, setChain({}) runs
    // and returns early by itself.
    if (s.activeDoc == m_chainFor && !m_chainFor.isEmpty())
        return;
    m_chainFor = s.activeDoc;
    QList<Crumb> chain;
    if (!s.activeDoc.isEmpty()) {
        for (const FileNode* n : entryChain(s.tree, s.activeDoc))
            chain.append({n->path, n->name, n->rel, n->isDir});
    }
    m_crumbs->setChain(chain);
}

void EditorArea::showWords()
{
    const auto& s = m_book.state();
    // Words are counted again only when the content buffer itself changed.
    if (!sameText(s.content, m_countedFor)) {
        // The author's own edit was counted by the store already.
        if (sameText(s.content, m_lastEdit) && s.wordsByPath.contains(s.activeDoc))
            m_words = s.wordsByPath.value(s.activeDoc);
        else
            m_words = countWords(s.content);
        m_countedFor = s.content;
    }
    m_crumbs->setWords(m_words);
}

void EditorArea::onSelectionSettled()
{
    const QString selected = m_surface->selectedPlainText();
    // A start of −1 stands for no selection.
    const qsizetype start = selected.isEmpty() ? -1 : m_surface->textCursor().selectionStart();
    // The store hears about the selection only when text or start differ from what it holds.
    if (selected != m_book.state().selectedText || start != m_book.state().selectionStart)
        m_book.setSelection(selected, start);
    placeToolbar();
}

void EditorArea::placeToolbar()
{
    const QTextCursor cursor = m_surface->textCursor();
    if (!cursor.hasSelection() || m_reveal->running()) {
        hideToolbar();
        return;
    }
    QTextCursor a(m_surface->document());
    a.setPosition(cursor.selectionStart());
    QTextCursor b(m_surface->document());
    b.setPosition(cursor.selectionEnd());
    const QRect ra = m_surface->cursorRect(a);
    const QRect rb = m_surface->cursorRect(b);
    QRect box;
    // On one line the box spans just the two caret rects. Across lines it spans the viewport's
    // full width, from the top of the first line to the bottom of the last.
    if (ra.top() == rb.top())
        box = QRect(QPoint(std::min(ra.left(), rb.left()), ra.top()),
                    QPoint(std::max(ra.right(), rb.right()), rb.bottom()));
    else
        box = QRect(QPoint(0, ra.top()), QPoint(m_surface->viewport()->width(), rb.bottom()));
    // Mapped into page coordinates because the toolbar is a child of the page.
    const QPoint topLeft = m_surface->viewport()->mapTo(m_page, box.topLeft());
    selectionToolbar()->showOver(QRect(topLeft, box.size()));
}

void EditorArea::hideToolbar()
{
    if (m_toolbar)
        m_toolbar->hide();
}

SelectionToolbar* EditorArea::selectionToolbar()
{
    if (!m_toolbar) {
        m_toolbar = new SelectionToolbar(m_page);
        // Choosing a command hides the toolbar and sends an instruction built from the command and
        // the store's selected text.
        connect(m_toolbar, &SelectionToolbar::chosen, this, [this](const QString& cmd) {
            m_toolbar->hide();
            sendInlineAction(m_book, m_chats, toolbarInstruction(cmd, m_book.state().selectedText));
        });
    }
    return m_toolbar;
}

TypingPill* EditorArea::typingPill()
{
    if (!m_pill)
        m_pill = new TypingPill(m_page);
    return m_pill;
}

OutlinePopover* EditorArea::outline()
{
    if (!m_outline) {
        m_outline = new OutlinePopover(this);
        connect(m_outline, &OutlinePopover::chosen, this, [this](const QString& path) {
            // Choosing an entry closes the outline and clears its highlight before the document
            // opens.
            m_outlineOpen = false;
            m_outline->hide();
            m_crumbs->setOutlineOpen(false);
            m_book.openDoc(path);
        });
    }
    return m_outline;
}

FindBar* EditorArea::findBar()
{
    if (!m_findBar) {
        // Above the writing surface, in the page's column.
        m_findBar = new FindBar(*m_surface, m_page);
        auto* column = static_cast<QVBoxLayout*>(m_page->layout());
        // Inserted at the surface's index, so the bar sits just above it.
        column->insertWidget(column->indexOf(m_surface), m_findBar);
        // A bar created during a reveal starts locked.
        m_findBar->setLocked(m_reveal->running());
    }
    return m_findBar;
}

void EditorArea::placeOverlays()
{
    if (m_toolbar && m_toolbar->isVisible())
        placeToolbar();
    if (m_pill && m_pill->isVisible()) {
        // The surface's rectangle in page coordinates, the pill's parent.
        const QRect visible(m_surface->mapTo(m_page, QPoint(0, 0)), m_surface->size());
        m_pill->place(visible);
    }
    if (m_outlineOpen)
        outline()->place(m_body->pos(), int(window()->height() * 0.6));
}

void EditorArea::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    placeOverlays();
}

bool EditorArea::eventFilter(QObject* watched, QEvent* event)
{
    // The outline hangs from the area under the breadcrumb, which moves when
    // the tab strip comes or goes.
    if (watched == m_body && event->type() == QEvent::Move)
        placeOverlays();
    return Panel::eventFilter(watched, event);
}

void EditorArea::toggleOutline()
{
    // The breadcrumb's highlight always follows this flag.
    m_outlineOpen = !m_outlineOpen;
    m_crumbs->setOutlineOpen(m_outlineOpen);
    if (m_outlineOpen) {
        showOutlineEntries();
        outline()->show();
        placeOverlays();
    } else if (m_outline) {
        m_outline->hide();
    }
}

void EditorArea::showOutlineEntries()
{
    const auto& s = m_book.state();
    QList<OutlineEntry> entries;
    // Lists every chapter of the tree; while open it is rebuilt on each refresh.
    for (const FileNode* n : listChapters(s.tree))
        entries.append({n->path, documentDisplayName(n->path), n->rel});
    outline()->setEntries(entries);
    outline()->place(m_body->pos(), int(window()->height() * 0.6));
}

void EditorArea::updatePill()
{
    const auto& typing = m_book.state().aiTyping;
    // Nothing is counted when no AI text is being typed.
    if (!typing)
        return;
    const QString& text = typing->text;
    if (sameText(text, m_pillFor))
        return;
    // A growing text is counted by its new part only.
    const qsizetype old = m_pillFor.size();
    const bool grown =
        old > 0 && text.size() >= old && QStringView(text).sliced(old - 1, 1) == m_pillFor.back();
    m_pillWords = grown ? m_pillWords + countWords(QStringView(text).sliced(old)) : countWords(text);
    m_pillFor = text;
    typingPill()->setWords(m_pillWords);
}

void EditorArea::openContextMenu(QPoint viewportPos)
{
    const auto& s = m_book.state();
    EditorMenuInputs in;
    in.hasSelection = !s.selectedText.isEmpty();
    // Sibling chapters are offered only when a document is active.
    if (!s.activeDoc.isEmpty())
        in.siblings = siblingChapters(s.tree, s.activeDoc);
    in.cut = [this] { cut(); };
    in.copy = [this] { copy(); };
    in.paste = [this] {
        const QString text = QApplication::clipboard()->text();
        // Pasting goes through the store, and an empty clipboard inserts nothing.
        if (!text.isEmpty())
            m_book.insertText(text);
    };
    in.format = [this](EditorSurface::Format f) { format(f); };
    in.aiAction = [this](const QString& cn) {
        sendInlineAction(m_book, m_chats, menuInstruction(cn, m_book.state().selectedText));
    };
    in.sceneBreak = [this] { m_book.insertText(sceneBreakText); };
    in.quote = [this](const QString& path) { quoteToAssistant(m_book, m_chats, path); };
    // The click position is mapped from the viewport to the window, the menu's parent.
    menu().open(m_surface->viewport()->mapTo(window(), viewportPos), editorMenu(in));
}

void EditorArea::openFind(bool replace)
{
    // Find needs an open document.
    if (m_book.state().activeDoc.isEmpty())
        return;
    findBar()->open(replace);
}

void EditorArea::undo()
{
    m_surface->undo();
}

void EditorArea::redo()
{
    m_surface->redo();
}

void EditorArea::cut()
{
    m_surface->cut();
    // The cut removed the selection, so the store and the toolbar are told at once.
    onSelectionSettled();
}

void EditorArea::copy()
{
    m_surface->copy();
}

void EditorArea::format(EditorSurface::Format format)
{
    m_surface->applyFormat(format);
}
