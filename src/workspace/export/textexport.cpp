// The two plain formats: TXT and one Markdown file.
#include <QStringList>

#include <unicode/ucnv.h>

#include <memory>

#include "bookmarkdown.h"
#include "exportwriters.h"

namespace {

// Deleter that lets std::unique_ptr close the ICU converter on every return path.
struct ConverterClose
{
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Two ideographic spaces: the indent of a Chinese paragraph.
const QString indent = QStringLiteral("\u3000\u3000");

// The body as paragraphs with the marks removed, each indented, one blank line between.
QString laidOut(const QString& markdown)
{
    // Breaks become a scene mark and code blocks are kept verbatim, neither indented nor trimmed.
    // Every other paragraph is trimmed and given the two-space ideographic indent, and is dropped
    // if nothing remains.
    QStringList paragraphs;
    for (const TextParagraph& p : markdownParagraphs(markdown)) {
        const QString text = p.plainText().trimmed();
        switch (p.kind) {
        case TextParagraph::Kind::Break:
            paragraphs.append(QStringLiteral("＊　＊　＊"));
            break;
        case TextParagraph::Kind::Code:
            paragraphs.append(p.plainText());
            break;
        default:
            if (!text.isEmpty())
                paragraphs.append(indent + text);
        }
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Removes leading newlines and trailing newlines and spaces, so "\n\n正文 \n" becomes "正文". Leading
// spaces and other whitespace are kept.
QString trimmedLines(const QString& body)
{
    QString out = body;
    while (out.startsWith(QLatin1Char('\n')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('\n')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

} // namespace

// UTF-8 cannot fail. Only the GB18030 path returns nullopt, when the converter cannot be opened or
// a character has no mapping.
std::optional<QByteArray> encodeText(const QString& text, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8)
        return text.toUtf8();
    if (encoding == TextEncoding::Utf8Bom)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open("GB18030", &error));
    if (U_FAILURE(error))
        return std::nullopt;
    // The STOP callback turns an unmappable character into an error instead of a substitute byte.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    // GB18030 takes at most four bytes per UTF-16 unit.
    QByteArray out(text.size() * 4 + 4, Qt::Uninitialized);
    const int32_t length =
        ucnv_fromUChars(converter.get(), out.data(), int32_t(out.size()),
                        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &error);
    if (U_FAILURE(error))
        return std::nullopt;
    out.truncate(length);
    return out;
}

Result<QByteArray> writeTxt(const ExportBook& book, const ExportOptions& options,
                            const ExportProgress& progress)
{
    using R = Result<QByteArray>;
    QStringList blocks;
    QString volume;
    const qsizetype total = book.chapters.size();
    for (qsizetype i = 0; i < total; ++i) {
        if (progress.cancelled())
            return R::failure(exportCancelledText());
        const ExportChapter& c = book.chapters.at(i);
        // A volume title line is written only when the volume changes to a non-empty one.
        // Returning to the top level adds no line.
        if (c.volume != volume && !c.volume.isEmpty())
            blocks.append(c.volume);
        volume = c.volume;
        const QString body = options.layout ? laidOut(c.body) : trimmedLines(c.body);
        // A chapter whose body trims to nothing is just its title line.
        blocks.append(body.isEmpty() ? c.title : c.title + QStringLiteral("\n\n") + body);
        progress(i + 1, total);
    }
    // Blocks are joined with two blank lines and the file ends with one newline. The CRLF swap
    // runs after the join, so it reaches line breaks inside bodies too.
    QString text = blocks.join(QStringLiteral("\n\n\n")) + QLatin1Char('\n');
    if (options.crlf)
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    auto bytes = encodeText(text, options.encoding);
    if (!bytes)
        return R::failure(QStringLiteral(
            "文本含有 GB18030 无法表示的字符 The text holds characters GB18030 cannot encode"));
    return *bytes;
}

// Always UTF-8 with no layout option. Volumes become "# " headings at the same level as the book
// title, and chapters become "## ".
Result<QByteArray> writeMarkdownBook(const ExportBook& book, const ExportProgress& progress)
{
    using R = Result<QByteArray>;
    QStringList blocks{QStringLiteral("# ") + book.title};
    QString volume;
    const qsizetype total = book.chapters.size();
    for (qsizetype i = 0; i < total; ++i) {
        if (progress.cancelled())
            return R::failure(exportCancelledText());
        const ExportChapter& c = book.chapters.at(i);
        if (c.volume != volume && !c.volume.isEmpty())
            blocks.append(QStringLiteral("# ") + c.volume);
        volume = c.volume;
        const QString body = trimmedLines(c.body);
        blocks.append(QStringLiteral("## ") + c.title +
                      (body.isEmpty() ? QString() : QStringLiteral("\n\n") + body));
        progress(i + 1, total);
    }
    return (blocks.join(QStringLiteral("\n\n")) + QLatin1Char('\n')).toUtf8();
}
