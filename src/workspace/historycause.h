#pragma once

#include <QString>

// Why a state of a chapter was recorded in its history.
enum class HistoryCause
{
    StartEdit,          // the text as it was when the author began editing it
    AutoSave,           // the author's work, at most every 10 minutes
    TabClosed,          // the author's work when its tab closed
    BookClosed,         // the author's work when the book was left
    ProgramEnd,         // the author's work when the program ended
    AiWrite,            // before the assistant's edit_file replaced it
    Revert,             // before a proposal's revert wrote the old text back
    PartKept,           // before a proposal reviewed hunk by hunk was written
    Restore,            // before an earlier state was restored over it
    TrashRestore,       // before a trash entry was restored over it
    LegacyConversion,   // before the older book record's conversion wrote it
    EncodingConversion, // before a file in another encoding was converted to UTF-8
    Import,             // a chapter brought in from a .txt, .docx or .md file, as it was written
    Replace,            // before a book-wide replace wrote it
    UndoReplace,        // before a book-wide replace was undone over it
};

// The cause as the history lists it (the first line of the state's message).
QString historyCauseText(HistoryCause cause);
