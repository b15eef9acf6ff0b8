/*
 * Drives the reveal from a precise timer running at the screen's frame rate. sync() compares the
 * store's typing record with the active document and starts, restarts or stops. start() makes the
 * surface read-only, and each step() hands the surface its next chunk through revealStart or
 * revealAppend. m_tail holds the last characters shown, so a streamed text that changed behind the
 * reveal is caught and replayed from zero. When the text is used up and marked done, the surface
 * finishes and the store's record is ended.
 */
#include "ui/editor/revealdriver.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "ui/editor/editorsurface.h"
#include "workspace/bookstore.h"

namespace {

constexpr qsizetype tailLength = 16;

} // namespace

RevealDriver::RevealDriver(BookStore& book, EditorSurface& surface, QObject* parent)
    : QObject(parent), m_book(book), m_surface(surface)
{
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &RevealDriver::step);
}

qsizetype RevealDriver::stepFor(qsizetype remaining)
{
    // The step is one eighth of the remainder rounded up, kept within 1–6: 100 left gives 6, 20
    // gives 3, and 8 or fewer give 1.
    return std::max<qsizetype>(1, std::min<qsizetype>(6, (remaining + 7) / 8));
}

int RevealDriver::frameInterval() const
{
    const QScreen* screen = m_surface.screen() ? m_surface.screen() : QGuiApplication::primaryScreen();
    // A missing screen, or one reporting under 1 Hz, falls back to 60 Hz; 60 Hz gives 17 ms and
    // 144 Hz gives 7 ms.
    const double rate = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(std::lround(1000.0 / rate)));
}

void RevealDriver::sync()
{
    const auto& state = m_book.state();
    const bool wanted =
        state.aiTyping && state.aiTyping->path == state.activeDoc && !state.activeDoc.isEmpty();
    if (!wanted) {
        if (m_running)
            stop();
        return;
    }
    // A typing record for another path ends the running reveal before a new one starts.
    if (m_running && m_path != state.aiTyping->path)
        stop();
    if (!m_running)
        start(state.aiTyping->path);
}

void RevealDriver::start(const QString& path)
{
    m_running = true;
    m_path = path;
    m_revealed = 0;
    m_tail.clear();
    m_surface.setReadOnly(true);
    m_frames.start(frameInterval());
    Q_EMIT started();
}

void RevealDriver::stop()
{
    m_running = false;
    m_frames.stop();
    m_path.clear();
    m_revealed = 0;
    Q_EMIT stopped();
}

void RevealDriver::step()
{
    const auto& typing = m_book.state().aiTyping;
    if (!m_running || !typing)
        return;
    const QString& text = typing->text;
    // A text rewritten before the part already shown starts the reveal over.
    if (m_revealed > text.size() ||
        (m_revealed > 0 && QStringView(text).sliced(m_revealed - m_tail.size(), m_tail.size()) != m_tail))
        m_revealed = 0;
    const qsizetype remaining = text.size() - m_revealed;
    if (remaining > 0) {
        qsizetype n = std::min(stepFor(remaining), remaining);
        // Half a character never shows.
        if (m_revealed + n < text.size() && text.at(m_revealed + n - 1).isHighSurrogate())
            ++n;
        const QStringView chunk = QStringView(text).sliced(m_revealed, n);
        if (m_revealed == 0)
            m_surface.revealStart(chunk);
        else
            m_surface.revealAppend(chunk);
        m_revealed += n;
        const qsizetype keep = std::min(tailLength, m_revealed);
        m_tail = text.sliced(m_revealed - keep, keep);
        Q_EMIT stepped(m_revealed);
        return;
    }
    if (!typing->done)
        return;
    // An empty text never reached revealStart above, so it is started here before finishing.
    if (m_revealed == 0)
        m_surface.revealStart(text);
    m_surface.revealFinish();
    // stop() runs first, so the driver no longer counts as running by the time the record is
    // ended.
    stop();
    m_book.endAiTyping();
}
