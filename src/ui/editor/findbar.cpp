/*
 * Runs find and replace within one chapter over an EditorSurface's plain text. A TextMatcher built
 * from the fields and toggles gives the ordered list of matches. search makes the current match
 * the first one at or after a position, wrapping to the first, and hands the list to the surface
 * as find marks while the bar is shown. Replacements edit the surface's document through a cursor,
 * and the surface's edited signal brings them back through textChanged, which uses m_resumeAt to
 * carry on after the replaced text. Locking empties the matches and bars every replacement until
 * the bar is unlocked.
 */
#include "ui/editor/findbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/editor/editorsurface.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/optiontoggle.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"

namespace {

bool isEnter(const QKeyEvent* key)
{
    // Counts both the main Return key and the keypad Enter.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

QPushButton* smallButton(const QString& name, const QString& text, const QString& tooltip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tooltip);
    // These buttons never take focus, so clicking one leaves the keyboard in the field being typed
    // in.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::interfaceFont(Theme::textCaption));
    return b;
}

QPushButton* iconButton(const QString& name, const QString& icon, const QString& tooltip, QWidget* parent)
{
    auto* b = smallButton(name, QString(), tooltip, parent);
    b->setIcon(Icons::icon(icon, 14, Theme::inkDim, Theme::inkFaint));
    b->setProperty("variant", QStringLiteral("ghost"));
    // An icon-only ghost button of a fixed 26 by 24 px, with the icon drawn at 14 px.
    b->setFixedSize(26, 24);
    return b;
}

} // namespace

QString FindBar::noMatchText()
{
    return QStringLiteral("无结果 No results");
}

FindBar::FindBar(EditorSurface& surface, QWidget* parent)
    : Panel(Fill::InkPanel, Edge::Bottom, parent), m_surface(surface)
{
    setObjectName(QStringLiteral("findBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(2);

    auto* findRow = new QHBoxLayout;
    findRow->setSpacing(4);
    m_find = new TextField(this);
    m_find->setObjectName(QStringLiteral("findField"));
    m_find->setPlaceholderText(QStringLiteral("查找本章 Find in chapter"));
    m_find->setFont(Theme::interfaceFont(Theme::textLabel));
    findRow->addWidget(m_find, 1);
    m_case = new OptionToggle(QStringLiteral("matchCase"), QStringLiteral("Aa"),
                              QStringLiteral("区分大小写 Match Case"), this);
    m_word = new OptionToggle(QStringLiteral("wholeWord"), QStringLiteral("ab"),
                              QStringLiteral("全词匹配 Whole Word"), this);
    m_regex = new OptionToggle(QStringLiteral("useRegex"), QStringLiteral(".*"),
                               QStringLiteral("正则表达式 Regular Expression"), this);
    findRow->addWidget(m_case);
    findRow->addWidget(m_word);
    findRow->addWidget(m_regex);
    m_count = makeLabel(QString(), Theme::monospaceFont(Theme::textCaption), Theme::inkDim, this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setMinimumWidth(90);
    m_count->setAlignment(Qt::AlignCenter);
    findRow->addWidget(m_count);
    auto* prev = iconButton(QStringLiteral("findPrevious"), QStringLiteral("chevron-up"),
                            QStringLiteral("上一个 Previous (Shift+Enter)"), this);
    auto* nextButton = iconButton(QStringLiteral("findNext"), QStringLiteral("chevron-down"),
                                  QStringLiteral("下一个 Next (Enter)"), this);
    auto* closeButton = iconButton(QStringLiteral("findClose"), QStringLiteral("cross"),
                                   QStringLiteral("关闭 Close (Esc)"), this);
    findRow->addWidget(prev);
    findRow->addWidget(nextButton);
    findRow->addWidget(closeButton);
    column->addLayout(findRow);

    m_error = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::stateFailed, this);
    m_error->setObjectName(QStringLiteral("findError"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    m_replaceRow = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(4);
    m_replace = new TextField(m_replaceRow);
    m_replace->setObjectName(QStringLiteral("replaceField"));
    m_replace->setPlaceholderText(QStringLiteral("替换为 Replace with"));
    m_replace->setFont(Theme::interfaceFont(Theme::textLabel));
    replaceRow->addWidget(m_replace, 1);
    m_replaceOne = smallButton(QStringLiteral("replaceOne"), QStringLiteral("替换 Replace"),
                               QStringLiteral("替换当前匹配 Replace (Enter)"), m_replaceRow);
    m_replaceAll = smallButton(QStringLiteral("replaceAll"), QStringLiteral("全部替换 Replace All"),
                               QStringLiteral("替换本章全部匹配 Replace All (Ctrl+Alt+Enter)"), m_replaceRow);
    replaceRow->addWidget(m_replaceOne);
    replaceRow->addWidget(m_replaceAll);
    column->addWidget(m_replaceRow);
    m_replaceRow->hide();

    // The filters give Enter, F3, Esc, Tab and Ctrl+F/H their meaning inside the two fields (see
    // eventFilter).
    m_find->installEventFilter(this);
    m_replace->installEventFilter(this);
    // textEdited fires only for typing, not for setText, so open runs its own search. Each change
    // of the query restarts from the anchor taken when the bar opened and moves the caret to the
    // chosen match.
    connect(m_find, &QLineEdit::textEdited, this, [this] {
        search(m_anchor);
        showCurrent();
    });
    for (OptionToggle* t : {m_case, m_word, m_regex}) {
        connect(t, &QAbstractButton::toggled, this, [this] {
            search(m_anchor);
            showCurrent();
        });
    }
    connect(prev, &QPushButton::clicked, this, &FindBar::previous);
    connect(nextButton, &QPushButton::clicked, this, &FindBar::next);
    connect(closeButton, &QPushButton::clicked, this, &FindBar::close);
    connect(m_replaceOne, &QPushButton::clicked, this, &FindBar::replaceCurrent);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindBar::replaceAll);
    // The author's edits and whole-text replacements both rerun the search, so the marks stay on
    // the current text.
    connect(&m_surface, &EditorSurface::edited, this, &FindBar::textChanged);
    connect(&m_surface, &EditorSurface::textShown, this, &FindBar::textChanged);
    hide();
    showState();
}

bool FindBar::replaceShown() const
{
    return !m_replaceRow->isHidden();
}

TextQuery FindBar::query() const
{
    return {m_find->text(), m_replace->text(), m_case->isChecked(), m_word->isChecked(),
            m_regex->isChecked()};
}

void FindBar::open(bool replace)
{
    const QString selected = m_surface.selectedPlainText();
    const QTextCursor caret = m_surface.textCursor();
    // The anchor is the selection's start, so a query taken from the selection finds that very
    // occurrence first.
    m_anchor = caret.selectionStart();
    // Only a single line of at most 200 characters becomes the query. A longer or multi-line
    // selection leaves the previous query in the field.
    if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')) && selected.size() <= 200)
        m_find->setText(selected);
    if (replace)
        m_replaceRow->show();
    // The bar is shown before searching because search hands the marks to the surface only while
    // the bar is visible.
    show();
    search(m_anchor);
    showCurrent();
    // When a query is already there, focus goes straight to the replacement; otherwise the query
    // is typed first.
    if (replace && !m_find->text().isEmpty()) {
        m_replace->setFocus(Qt::ShortcutFocusReason);
        m_replace->selectAll();
    } else {
        m_find->setFocus(Qt::ShortcutFocusReason);
        m_find->selectAll();
    }
}

void FindBar::close()
{
    if (isHidden())
        return;
    hide();
    m_replaceRow->hide();
    m_surface.setFindMarks({}, -1);
    // The caret returns where the author was looking: on the current match.
    if (m_current >= 0 && m_current < m_matches.size()) {
        QTextCursor c(m_surface.document());
        c.setPosition(int(m_matches[m_current].start));
        c.setPosition(int(m_matches[m_current].end()), QTextCursor::KeepAnchor);
        m_surface.setTextCursor(c);
    }
    // Focus returns to the surface, and the selected match is scrolled into view.
    m_surface.setFocus(Qt::OtherFocusReason);
    m_surface.ensureCursorVisible();
}

void FindBar::textChanged()
{
    if (isHidden() || m_locked)
        return;
    // m_resumeAt is non-negative only while one of this bar's own replacements is being written.
    // In that case the search carries on right after the replaced text, and the caret follows the
    // new current match. After an edit by the author, the search restarts from the current match
    // (or the caret) and leaves the caret alone, so typing is not disturbed.
    qsizetype from = m_resumeAt;
    m_resumeAt = -1;
    const bool replacing = from >= 0;
    if (!replacing)
        from = m_current >= 0 && m_current < m_matches.size() ? m_matches[m_current].start
                                                              : m_surface.textCursor().position();
    search(from);
    if (replacing)
        showCurrent();
}

void FindBar::search(qsizetype from)
{
    m_matcher = TextMatcher(query());
    // A locked bar finds nothing, whatever the query.
    m_matches = m_locked ? QList<TextMatch>() : m_matcher.matches(m_surface.plainText());
    m_current = -1;
    if (!m_matches.isEmpty()) {
        // Finds the first match that starts at or after `from`; past the last match, the search
        // wraps to the first. With matches at 5, 20 and 40, from 25 picks index 2 and from 50
        // picks index 0.
        auto it = std::lower_bound(m_matches.cbegin(), m_matches.cend(), from,
                                   [](const TextMatch& m, qsizetype at) { return m.start < at; });
        m_current = it == m_matches.cend() ? 0 : int(it - m_matches.cbegin());
    }
    m_surface.setFindMarks(isHidden() ? QList<TextMatch>() : m_matches, m_current);
    showState();
}

void FindBar::step(bool forward)
{
    if (m_matches.isEmpty())
        return;
    const int n = int(m_matches.size());
    // Adding n - 1 steps back by one without a negative remainder: with 3 matches, going back from
    // index 0 gives (0 + 2) % 3 = 2. With no current match, either direction starts at index 0.
    m_current = m_current < 0 ? 0 : (m_current + (forward ? 1 : n - 1)) % n;
    m_surface.setFindMarks(m_matches, m_current);
    showCurrent();
    showState();
}

void FindBar::next()
{
    step(true);
}

void FindBar::previous()
{
    step(false);
}

void FindBar::showCurrent()
{
    if (m_current < 0 || m_current >= m_matches.size())
        return;
    // The caret (not shown while the bar has the focus) moves to the match,
    // which brings it into view.
    QTextCursor c(m_surface.document());
    c.setPosition(int(m_matches[m_current].start));
    m_surface.setTextCursor(c);
    m_surface.ensureCursorVisible();
}

void FindBar::replaceCurrent()
{
    if (m_locked || m_surface.isReadOnly() || m_current < 0 || m_current >= m_matches.size())
        return;
    m_matcher = TextMatcher(query()); // the replacement may have changed since the search
    const QString text = m_surface.plainText();
    const TextMatch m = m_matches[m_current];
    // The text may have changed since the search, and a match that no longer holds there is left
    // untouched.
    if (!m_matcher.matchesAt(text, m))
        return;
    const QString with = m_matcher.replacementFor(text, m);
    // The search resumes just past the inserted text, so the replacement itself is not matched
    // first. Replacing "cat" at 10 with "tiger" resumes at 15.
    m_resumeAt = m.start + with.size();
    QTextCursor c(m_surface.document());
    c.setPosition(int(m.start));
    c.setPosition(int(m.end()), QTextCursor::KeepAnchor);
    c.insertText(with);
    m_resumeAt = -1;
}

void FindBar::replaceAll()
{
    if (m_locked || m_surface.isReadOnly() || m_matches.isEmpty())
        return;
    m_matcher = TextMatcher(query());
    const QString text = m_surface.plainText();
    // A copy, so the loop walks a fixed list even if a search set off by the edits rebuilds
    // m_matches.
    const QList<TextMatch> all = m_matches;
    // One edit block: a single step of the surface's undo and one change for the store.
    QTextCursor c(m_surface.document());
    c.beginEditBlock();
    // Works back to front: each replacement shifts only the text after it, so the earlier matches'
    // positions, and the snapshot that replacementFor reads, still hold.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        c.setPosition(int(it->start));
        c.setPosition(int(it->end()), QTextCursor::KeepAnchor);
        c.insertText(m_matcher.replacementFor(text, *it));
    }
    // Set just before the block closes, so the search that the finished edit brings on resumes at
    // the first replaced position and moves the caret there.
    m_resumeAt = all.first().start;
    c.endEditBlock();
    m_resumeAt = -1;
}

void FindBar::setLocked(bool locked)
{
    if (locked == m_locked) {
        // With the lock unchanged, only the count, error and buttons are refreshed, for example
        // after the surface became read-only.
        showState();
        return;
    }
    m_locked = locked;
    if (locked) {
        m_matches.clear();
        m_current = -1;
        m_surface.setFindMarks({}, -1);
        showState();
    } else {
        // Unlocking searches anew through textChanged, starting from the current match or the
        // caret.
        textChanged();
    }
}

QString FindBar::countText() const
{
    // There is no count while the query is empty or does not compile; the error label reports the
    // latter. Otherwise the count is one-based, for example 3/12.
    if (m_find->text().isEmpty() || !m_matcher.valid())
        return QString();
    if (m_matches.isEmpty())
        return noMatchText();
    return QStringLiteral("%1/%2").arg(m_current + 1).arg(m_matches.size());
}

QString FindBar::errorText() const
{
    return m_matcher.error();
}

void FindBar::showState()
{
    m_count->setText(countText());
    m_count->setVisible(m_matcher.valid());
    m_error->setText(m_matcher.error());
    m_error->setVisible(!m_matcher.error().isEmpty());
    // Replacing needs an unlocked, writable surface. Replace also needs a current match, and
    // Replace All needs at least one match. The replacement field itself is disabled only by the
    // lock.
    const bool editable = !m_locked && !m_surface.isReadOnly();
    m_replaceOne->setEnabled(editable && m_current >= 0);
    m_replaceAll->setEnabled(editable && !m_matches.isEmpty());
    m_replace->setEnabled(!m_locked);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the two fields are handled here; everything else goes to the panel.
    if (event->type() != QEvent::KeyPress || (watched != m_find && watched != m_replace))
        return Panel::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped, so keypad Enter counts the same as Return.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (isEnter(key) && mods == (Qt::ControlModifier | Qt::AltModifier)) {
        replaceAll();
        return true;
    }
    // Enter replaces the current match when pressed in the replacement field and steps to the next
    // match when pressed in the query field.
    if (isEnter(key) && mods == Qt::NoModifier) {
        if (watched == m_replace)
            replaceCurrent();
        else
            next();
        return true;
    }
    if ((isEnter(key) && mods == Qt::ShiftModifier) ||
        (key->key() == Qt::Key_F3 && mods == Qt::ShiftModifier)) {
        previous();
        return true;
    }
    if (key->key() == Qt::Key_F3 && mods == Qt::NoModifier) {
        next();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    // Tab moves to the replacement field only while its row is shown; otherwise the key is not
    // consumed.
    if (key->key() == Qt::Key_Tab && watched == m_find && replaceShown()) {
        m_replace->setFocus(Qt::TabFocusReason);
        m_replace->selectAll();
        return true;
    }
    if (key->key() == Qt::Key_Backtab && watched == m_replace) {
        m_find->setFocus(Qt::BacktabFocusReason);
        m_find->selectAll();
        return true;
    }
    // With the bar already open, Ctrl+H reveals the replace row and Ctrl+F returns to the query,
    // each with that field's text selected.
    if (mods == Qt::ControlModifier && (key->key() == Qt::Key_F || key->key() == Qt::Key_H)) {
        if (key->key() == Qt::Key_H) {
            m_replaceRow->show();
            m_replace->setFocus(Qt::ShortcutFocusReason);
            m_replace->selectAll();
        } else {
            m_find->setFocus(Qt::ShortcutFocusReason);
            m_find->selectAll();
        }
        return true;
    }
    return Panel::eventFilter(watched, event);
}
