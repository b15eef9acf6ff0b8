#pragma once

// How a screen reader reads the statistics view's chapter list: a table of
// column headers and cells, each cell's text taken from the list's model.
namespace ChapterListAccess {

// Makes chapter lists answer as tables; once per program, on the first list.
void install();
// The child index a screen reader knows the cell at `row`, `column` by.
int childIndex(int row, int column);

} // namespace ChapterListAccess
