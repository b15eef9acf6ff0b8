#pragma once

class QWidget;

// Points of start-up that the start-up benchmark times. With the environment
// variable ZENTORA_STARTUP_MARKS set, the program writes one line to standard
// output at each point, once the frame that shows it has been drawn:
//   "painted"  the main window's first frame;
//   "started"  the frame after start-up finished: the library is read and the
//              book named on the command line (or the last active one) is
//              loaded, tree and counts included.
// Without the variable nothing is written and nothing is watched.
namespace StartupMarks {

bool enabled();

// Writes `mark` after `widget`'s window has drawn its next frame. The window
// is asked to repaint now, so a frame follows even when nothing changed.
//
// "started" is marked on the main window once the stores hold the book. A
// view that fills in later than the store's change (rows fetched lazily,
// counts painted after a worker answers) should be the widget passed here,
// called from the point where it has its content, so that the mark waits
// for it; the explorer's tree is the one to watch once it exists.
void afterNextFrame(QWidget* widget, const char* mark);

} // namespace StartupMarks
