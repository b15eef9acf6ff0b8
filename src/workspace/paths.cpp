/*
 * String helpers for book paths, all in forward-slash form: joining and splitting, making names
 * usable as file names, relative paths, spotting chapter and Markdown files, counting characters
 * for the word count, and choosing a free name. Most work on strings alone; only realRelPath and
 * isRealPathInBook ask the file system, resolving symbolic links to decide whether a path really
 * lies inside a book folder.
 */
#include "paths.h"

#include <QFileInfo>
#include <QStringList>

#include <array>

namespace {

// Strips only "/", so callers normalize backslashes first.
QString withoutTrailingSlashes(QString p)
{
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Membership table for the BMP white-space set of the word count.
constexpr std::array<bool, 0x3001> makeSpaceTable()
{
    // Built at compile time; index up to 0x3000, so every BMP space it marks fits and countWords
    // checks that bound before reading.
    std::array<bool, 0x3001> t{};
    for (char16_t c : {u'\t', u'\n', u'\v', u'\f', u'\r', u' ', u'\u00A0', u'\u1680', u'\u2028', u'\u2029',
                       u'\u202F', u'\u205F', u'\u3000'})
        t[c] = true;
    for (char16_t c = 0x2000; c <= 0x200A; ++c)
        t[c] = true;
    return t;
}
constexpr auto spaceTable = makeSpaceTable();

} // namespace

// Only separators change; "." and "..", letter case and trailing slashes are left as they are.
QString normalizePath(const QString& p)
{
    QString out = p;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

// Example: "C:\a\" and "b" give "C:/a/b".
QString joinPath(const QString& base, const QString& name)
{
    return withoutTrailingSlashes(normalizePath(base)) + QLatin1Char('/') + name;
}

QString baseName(const QString& p)
{
    const QString n = withoutTrailingSlashes(normalizePath(p));
    const qsizetype i = n.lastIndexOf(QLatin1Char('/'));
    // Example: "a/b/" gives "b"; a path with no slash is returned whole.
    return i < 0 ? n : n.mid(i + 1);
}

QString parentPath(const QString& p)
{
    const QString n = withoutTrailingSlashes(normalizePath(p));
    const qsizetype i = n.lastIndexOf(QLatin1Char('/'));
    // A path whose only slash is at the start, or that has none, is its own parent ("/x" gives
    // "/x"); realRelPath stops on that.
    return i <= 0 ? n : n.left(i);
}

QString sanitizeName(const QString& s)
{
    QString name = s.trimmed();
    for (QChar& c : name) {
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    // Leading dots are removed so the name can neither be hidden nor "..": ".md" gives "md", and
    // "..." becomes empty and so untitledName.
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    name.remove(0, dots);
    return name.isEmpty() ? untitledName : name;
}

QString relPath(const QString& p, const QString& book)
{
    const QString n = normalizePath(p);
    if (book.isEmpty())
        return n;
    // The book must be normalized with no trailing slash: "/b/x.md" under "/b" gives "x.md", while
    // "/bx/y" comes back unchanged, which callers detect by equality.
    if (n.size() > book.size() && n.startsWith(book) && n.at(book.size()) == QLatin1Char('/'))
        return n.mid(book.size() + 1);
    return n;
}

bool hasMarkdownSuffix(QStringView name)
{
    // Compared letter by letter: a case-blind comparison through Qt's folding
    // tables cost more than the rest of listing a book's chapters. No other
    // character folds to "m" or "d".
    const qsizetype n = name.size();
    // OR-ing 0x20 folds "M" to "m" and "D" to "d".
    return n >= 3 && name[n - 3] == u'.' && (name[n - 2].unicode() | 0x20) == u'm' &&
           (name[n - 1].unicode() | 0x20) == u'd';
}

bool hasChapterSuffix(QStringView name)
{
    return hasMarkdownSuffix(name) || name.endsWith(u".txt", Qt::CaseInsensitive);
}

bool isBookMarkdownPath(const QString& p, const QString& book)
{
    if (book.isEmpty())
        return false;
    const QString n = normalizePath(p);
    if (!hasMarkdownSuffix(n))
        return false;
    const QString r = relPath(n, book);
    // Unchanged means outside the book.
    if (r == n || r.startsWith(QLatin1String("..")))
        return false;
    // Any ASCII letter followed by ":" rejects the path, e.g. "a:b.md" or a drive letter left in
    // it.
    for (qsizetype i = 0; i + 1 < r.size(); ++i)
        if (r.at(i).unicode() < 128 && r.at(i).isLetter() && r.at(i + 1) == QLatin1Char(':'))
            return false;
    for (const auto segment : QStringView(r).split(u'/')) {
        // Hidden segments are refused, except the settings folder, so its Markdown files still
        // count as book files.
        if (segment.startsWith(u'.') && segment != u"." && segment != u".zentora")
            return false;
    }
    return true;
}

qsizetype countWords(QStringView text)
{
    qsizetype spaces = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // 0xFEFF is counted as a space as well. Example: "ab c" gives 4 − 1 = 3; a surrogate pair
        // counts 2.
        spaces += (u <= 0x3000 && spaceTable[u]) || u == 0xFEFF;
    }
    return text.size() - spaces;
}

std::optional<QString> realRelPath(const QString& bookFolder, const QString& path)
{
    if (bookFolder.isEmpty() || path.isEmpty())
        return std::nullopt;
    // An empty canonical path means the book folder does not exist.
    const QString realRoot = normalizePath(QFileInfo(bookFolder).canonicalFilePath());
    if (realRoot.isEmpty())
        return std::nullopt;
    QString current = withoutTrailingSlashes(normalizePath(path));
    QString tail;
    QString real;
    // Climbs to the nearest existing ancestor, canonicalizes it and reattaches the missing tail:
    // with "/b/new" absent, "/b/new/x.md" becomes "/b" plus "new/x.md".
    for (;;) {
        const QFileInfo info(current);
        // A dangling link has no canonical target, so where it points cannot be told.
        if (info.isSymLink() && !info.exists())
            return std::nullopt;
        if (info.exists()) {
            real = normalizePath(info.canonicalFilePath());
            if (!tail.isEmpty())
                real += u'/' + tail;
            break;
        }
        const QString parent = parentPath(current);
        if (parent == current || parent.isEmpty())
            return std::nullopt;
        tail = tail.isEmpty() ? baseName(current) : baseName(current) + u'/' + tail;
        current = parent;
    }
    // The book root itself gives an empty path, which isRealPathInBook rejects.
    if (real == realRoot)
        return QString();
    // The root "/" already ends in its separator.
    const QString prefix = realRoot.endsWith(u'/') ? realRoot : realRoot + u'/';
    if (!real.startsWith(prefix))
        return std::nullopt;
    // A missing tail is taken as written: its ".." would climb out unseen.
    const QString rel = real.mid(prefix.size());
    // Only the reattached tail can still hold "..", since canonical paths have none.
    for (const auto segment : QStringView(rel).split(u'/'))
        if (segment == u"..")
            return std::nullopt;
    return rel;
}

bool isRealPathInBook(const QString& bookFolder, const QString& path)
{
    const auto rel = realRelPath(bookFolder, path);
    return rel && !rel->isEmpty();
}

QString nextFreeName(const QString& name, bool isDir, const std::function<bool(const QString&)>& taken)
{
    if (!taken(name))
        return name;
    // Directories and names whose only dot is the first character are never split, so ".env" gives
    // ".env (2)".
    const qsizetype dot = isDir ? -1 : name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    // Counts up from 2, so "ch.md" gives "ch (2).md", then "ch (3).md"; it ends only when taken
    // returns false.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!taken(candidate))
            return candidate;
    }
}
