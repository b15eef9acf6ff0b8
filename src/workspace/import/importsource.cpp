/*
 * Turns the chosen files into one ImportPlan. planImport checks the chosen encoding and heading
 * pattern first, then takes each path in order: it picks the kind by suffix and reads the bytes
 * through the file service. A .docx goes to readDocx, a .txt is decoded and then cut by
 * splitNovel, and Markdown becomes a single file titled by its stem. Each part is appended to the
 * plan in path order, and the first failure ends the whole plan with nothing returned.
 */
#include "importsource.h"

#include "docximport.h"
#include "host/fileservice.h"
#include "importtext.h"
#include "novelsplit.h"
#include "workspace/paths.h"

ImportKind importKindOf(const QString& path)
{
    const QString name = baseName(normalizePath(path));
    // Suffixes match regardless of case, so "Book.TXT" is read as a Novel.
    if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return ImportKind::Novel;
    if (name.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
        return ImportKind::Word;
    if (hasMarkdownSuffix(name) || name.endsWith(QLatin1String(".markdown"), Qt::CaseInsensitive))
        return ImportKind::Markdown;
    return ImportKind::Unknown;
}

namespace {

QString stemOf(const QString& path)
{
    const QString name = baseName(normalizePath(path));
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot > 0 test keeps a name that only starts with a dot whole instead of giving an empty
    // stem; "a.b.md" gives "a.b".
    return dot > 0 ? name.left(dot) : name;
}

Result<QString> readText(const QByteArray& bytes, const QString& path, const QString& encoding,
                         QString* usedEncoding)
{
    ImportText text = readImportText(bytes, encoding);
    // The encoding is reported even when decoding fails, so the error below names the encoding
    // that was tried.
    if (usedEncoding)
        *usedEncoding = text.encoding;
    if (!text.text)
        return Result<QString>::failure(QStringLiteral("%1 不是有效的 %2 文本 is not valid %2 text")
                                            .arg(baseName(normalizePath(path)), text.encoding));
    return std::move(*text.text);
}

} // namespace

Result<ImportPlan> planImport(const FileService& files, const QStringList& paths,
                              const ImportOptions& options)
{
    // An empty encoding means each file is detected on its own, so only a named encoding is
    // checked.
    if (!options.encoding.isEmpty() && !isKnownEncoding(options.encoding))
        return Result<ImportPlan>::failure(
            QStringLiteral("未知的编码 Unknown encoding: %1").arg(options.encoding));
    QString patternError;
    const QRegularExpression heading = headingExpression(
        options.headingPattern.isEmpty() ? defaultHeadingPattern() : options.headingPattern, &patternError);
    // A bad pattern fails before any file is read, even when only .docx or Markdown files are
    // chosen.
    if (!patternError.isEmpty())
        return Result<ImportPlan>::failure(
            QStringLiteral("章节标题规则有误 Invalid heading pattern: %1").arg(patternError));

    ImportPlan plan;
    for (const QString& path : paths) {
        const ImportKind kind = importKindOf(path);
        if (kind == ImportKind::Unknown)
            return Result<ImportPlan>::failure(
                QStringLiteral("不支持的文件类型 Unsupported file (.txt / .docx / .md): %1").arg(path));
        const Result<QByteArray> bytes = files.readFile(path);
        if (!bytes)
            return Result<ImportPlan>::failure(
                QStringLiteral("无法读取文件 Cannot read %1: %2").arg(path, bytes.error()));
        if (kind == ImportKind::Word) {
            Result<ImportPlan> word = readDocx(bytes.value());
            if (!word)
                return Result<ImportPlan>::failure(QStringLiteral("%1: %2").arg(path, word.error()));
            plan.append(word.value());
            continue;
        }
        QString encoding;
        const Result<QString> text = readText(bytes.value(), path, options.encoding, &encoding);
        if (!text)
            return Result<ImportPlan>::failure(text.error());
        if (kind == ImportKind::Novel) {
            ImportPlan novel = splitNovel(text.value(), heading);
            // Because append keeps the first non-empty encoding, the plan shows the encoding of
            // the first .txt file.
            novel.encoding = encoding;
            plan.append(novel);
        } else {
            ImportFile file;
            file.title = stemOf(path);
            file.text = text.value();
            // Unlike a split chapter, the count covers the whole file, heading lines included,
            // since nothing is added or cut.
            file.words = countWords(file.text);
            plan.files.append(std::move(file));
        }
    }
    return plan;
}
