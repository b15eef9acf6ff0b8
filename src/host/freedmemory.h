#pragma once

// Hands the pages of freed heap memory back to the system. The C library
// keeps them after short-lived buffers that grow with a conversation (the
// request of each turn, the conversations file written after it) are freed,
// so without this a long day of exchanges would only ever grow the program.
// Costs well under a millisecond on the program's heap; call it after such
// work, not on a hot path.
void releaseFreedMemory();
