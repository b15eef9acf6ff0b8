#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One file an import will write.
struct ImportFile
{
    QString folder;       // the folder it goes into below the chosen one ("": the chosen folder itself)
    QString title;        // as the preview lists it; the file is named after it
    QString text;         // the file's whole text
    qsizetype words = 0;  // countWords of the text below its heading
    bool preface = false; // text that stood before the first heading
};

// What an import will write, shown to the author before anything is written.
struct ImportPlan
{
    QList<ImportFile> files;
    // The text before the first heading (of a .txt or .docx), for the preview.
    QString preface;
    // What a .docx held that is not imported ("3 张图片 images" …).
    QStringList leftOut;
    // A .txt: the encoding it was read in.
    QString encoding;

    // Files that are chapters (not text before a heading).
    qsizetype chapterCount() const;
    void append(const ImportPlan& other);
};

// The names given to text found before the first heading: of the whole book,
// and of a volume (between its heading and its first chapter).
inline const QString prefaceTitle = QStringLiteral("前言");
inline const QString volumePrefaceTitle = QStringLiteral("卷首");

// A chapter file's text: its heading as a Markdown heading, then its body.
QString chapterFileText(const QString& title, QStringView body);
// `text` without the white-space-only lines at its start and end.
QStringView trimBlankLines(QStringView text);
