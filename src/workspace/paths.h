#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Path and name rules of a book folder. A path is normalised by turning
// backslashes into slashes and nothing else; paths compare as exact strings.

QString normalizePath(const QString& p);
QString joinPath(const QString& base, const QString& name);
QString baseName(const QString& p);
QString parentPath(const QString& p);
// A typed name made safe as a file or folder name; never empty ("无题").
QString sanitizeName(const QString& s);
// `p` relative to `book` ("" for none) when it lies below it, else `p` normalised.
QString relPath(const QString& p, const QString& book);
// Whether the assistant may write `p`: a Markdown file inside `book` outside
// hidden folders (".zentora" excepted). False when no book is open.
bool isBookMarkdownPath(const QString& p, const QString& book);
// `name`, else "stem (2).ext", "stem (3).ext" and so on: the first that
// `taken` lets through, so that nothing already there is replaced. Folders
// have no extension.
QString nextFreeName(const QString& name, bool isDir, const std::function<bool(const QString&)>& taken);
// True for names ending in ".md" in any letter case.
bool hasMarkdownSuffix(QStringView name);
// True for names ending in ".md" or ".txt" in any letter case.
bool hasChapterSuffix(QStringView name);

// The path of `path` relative to the real book folder once every symbolic link
// is resolved (a missing file through its nearest existing ancestor); "" for
// the book folder itself. Nothing when it lies outside the book, or passes
// through a dangling link, which could create its target anywhere. Reads the
// disk, unlike the rest of this file.
std::optional<QString> realRelPath(const QString& bookFolder, const QString& path);
// Whether `path` really lies inside the book folder (links resolved), the
// folder itself excluded.
bool isRealPathInBook(const QString& bookFolder, const QString& path);

// Characters without white space, in UTF-16 code units (a character above
// U+FFFF counts 2).
qsizetype countWords(QStringView text);

// The fallback name of sanitizeName.
inline const QString untitledName = QStringLiteral("无题");
