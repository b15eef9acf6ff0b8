#pragma once

#include <QByteArray>

#include "host/status.h"
#include "importplan.h"

// A Word document (.docx) as chapters: a paragraph in the style Heading 1
// starts a chapter named after it, one in Heading 2 starts a folder that the
// chapters after it go into. Paragraphs are kept as lines, bold and italic
// runs as Markdown (**bold**, *italic*). Pictures and drawings (text boxes,
// charts) and tables are not imported; the plan lists what was left out. Paragraphs
// before the first heading are kept as the preface ("前言").
Result<ImportPlan> readDocx(const QByteArray& bytes);
