#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class BookStore;
class EditorSurface;

// Plays the assistant's write into the open document: once per display frame
// the surface gains up to six more characters of the streamed text and the
// caret mark, a long backlog at six a frame and the last eight one a frame, and
// once the write is done the mark goes and the record is ended. Each frame adds
// only its new characters to the surface, so a long write costs linear time.
class RevealDriver : public QObject
{
    Q_OBJECT
public:
    RevealDriver(BookStore& book, EditorSurface& surface, QObject* parent = nullptr);

    // Starts, restarts or stops the reveal after the store changed.
    void sync();
    bool running() const { return m_running; }
    qsizetype revealed() const { return m_revealed; }
    // Characters a frame adds with `remaining` still to show.
    static qsizetype stepFor(qsizetype remaining);
    // One display frame.
    void step();

Q_SIGNALS:
    void started();
    // A frame showed more text; `revealed` characters are shown now.
    void stepped(qsizetype revealed);
    // The reveal is over, finished or not; the surface should show the store's text.
    void stopped();

private:
    void start(const QString& path);
    void stop();
    int frameInterval() const;

    BookStore& m_book;
    EditorSurface& m_surface;
    QTimer m_frames;
    bool m_running = false;
    QString m_path;
    qsizetype m_revealed = 0;
    QString m_tail; // the last characters shown, to notice a rewritten text
};
