#pragma once

class QWidget;

// Types one character ("字") or deletes one, as the keyboard does, then lets
// the event loop turn once. Alternating the two keeps a text's length.
void keystroke(QWidget* target, bool type);
