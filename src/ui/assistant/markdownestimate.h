#pragma once

#include <QStringView>

// About how tall a piece of a reply's Markdown will be once rendered at
// `width` pixels, worked out from its source alone. It stands in for the
// height of parts not laid out yet, so it must be cheap, not exact: lines
// wrap by the width of their characters (CJK full width, the rest about
// half), code and table rows take one line each.
int estimatedMarkdownHeight(QStringView markdown, int width);
