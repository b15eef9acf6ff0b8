/*
 * Counts a plan's chapter files, merges one plan into another, and builds and trims the text that
 * goes into a chapter file.
 */
#include "importplan.h"

#include <algorithm>

qsizetype ImportPlan::chapterCount() const
{
    return std::count_if(files.cbegin(), files.cend(), [](const ImportFile& f) { return !f.preface; });
}

void ImportPlan::append(const ImportPlan& other)
{
    files.append(other.files);
    // The first plan that has a preface or an encoding keeps it, and later plans never replace it;
    // left-out items are merged in order without duplicates.
    if (preface.isEmpty())
        preface = other.preface;
    for (const QString& item : other.leftOut)
        if (!leftOut.contains(item))
            leftOut.append(item);
    if (encoding.isEmpty())
        encoding = other.encoding;
}

QString chapterFileText(const QString& title, QStringView body)
{
    QString text;
    text.reserve(title.size() + body.size() + 6);
    text += QLatin1String("# ");
    text += title;
    text += u'\n';
    if (!body.isEmpty()) {
        text += u'\n';
        text += body;
        text += u'\n';
    }
    return text;
}

QStringView trimBlankLines(QStringView text)
{
    // Whole lines of white space go; the indentation of the first kept line stays.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            start = i + 1;
        else if (!text[i].isSpace())
            break;
        // Reaching the last character with only white space seen means the text is blank, so an
        // empty view comes back: "  \n\n" gives "".
        if (i == text.size() - 1)
            return QStringView();
    }
    qsizetype end = text.size();
    // Stops at start so the two scans never cross; "\n  abc\n \n" gives start 1 and end 6, so the
    // result is "  abc".
    for (qsizetype i = text.size() - 1; i >= start; --i) {
        if (text[i] == u'\n')
            end = i;
        else if (!text[i].isSpace())
            break;
    }
    return text.sliced(start, end - start);
}
