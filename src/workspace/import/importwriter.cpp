#include "importwriter.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

#include "workspace/chapterhistory.h"
#include "workspace/fileops.h"
#include "workspace/paths.h"

namespace {

constexpr qsizetype nameMaxLength = 80;

QString folderName(const QString& title)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString name = title;
    name.replace(spaces, QStringLiteral(" "));
    return sanitizeName(name.left(nameMaxLength));
}

} // namespace

QString importFileName(const QString& title)
{
    return folderName(title) + QLatin1String(".md");
}

Result<QString> importTarget(const QString& book, const QString& folder)
{
    const QString refused =
        QStringLiteral("只能导入到作品内的文件夹 Import only into a folder of the book: %1");
    QString rel = normalizePath(folder.trimmed());
    while (rel.endsWith(u'/'))
        rel.chop(1);
    const bool absolute = rel.startsWith(u'/') || (rel.size() > 1 && rel.at(1) == u':');
    if (absolute) {
        if (rel == book)
            rel.clear();
        else if (const QString below = relPath(rel, book); below != rel)
            rel = below;
        else
            return Result<QString>::failure(refused.arg(folder));
    }
    const QStringList segments = rel.split(u'/', Qt::SkipEmptyParts);
    for (const QString& segment : segments)
        if (segment.startsWith(u'.'))
            return Result<QString>::failure(refused.arg(folder));
    rel = segments.join(u'/');
    const QString target = rel.isEmpty() ? book : normalizePath(joinPath(book, rel));
    if (!rel.isEmpty() && !isRealPathInBook(book, target))
        return Result<QString>::failure(refused.arg(folder));
    const QFileInfo info(target);
    if (info.exists() && !info.isDir())
        return Result<QString>::failure(refused.arg(folder));
    return target;
}

ImportResult writeImport(const FileOps& files, const QString& target, const ImportPlan& plan,
                         ImportProgress* progress)
{
    ImportResult result;
    const auto undo = [&] {
        for (auto it = result.written.crbegin(); it != result.written.crend(); ++it)
            files.removePath(*it);
        // Only folders this import made, so nothing of the author's is inside.
        for (auto it = result.createdFolders.crbegin(); it != result.createdFolders.crend(); ++it)
            files.removePath(*it);
        result.written.clear();
        result.createdFolders.clear();
    };
    const auto makeFolder = [&](const QString& path) {
        if (files.pathExists(path))
            return Status();
        Status made = files.makeDir(path);
        if (made)
            result.createdFolders.append(path);
        return made;
    };
    if (Status made = makeFolder(target); !made) {
        result.status = made;
        return result;
    }
    QHash<QString, QString> volumes; // a volume's title to its folder
    for (const ImportFile& file : plan.files) {
        if (progress && progress->cancelled.load()) {
            undo();
            result.cancelled = true;
            return result;
        }
        QString folder = target;
        if (!file.folder.isEmpty()) {
            auto known = volumes.constFind(file.folder);
            if (known == volumes.cend()) {
                // A volume gets a folder of its own, never one already there.
                const QString name =
                    nextFreeName(folderName(file.folder), true, [&](const QString& candidate) {
                        return files.pathExists(joinPath(target, candidate));
                    });
                const QString path = normalizePath(joinPath(target, name));
                if (Status made = makeFolder(path); !made) {
                    result.status = made;
                    undo();
                    return result;
                }
                known = volumes.insert(file.folder, path);
            }
            folder = *known;
        }
        const QString name = nextFreeName(importFileName(file.title), false, [&](const QString& candidate) {
            return files.pathExists(joinPath(folder, candidate));
        });
        const QString path = normalizePath(joinPath(folder, name));
        if (Status written = files.writeText(path, file.text); !written) {
            result.status = Status::failure(QStringLiteral("%1: %2").arg(path, written.error()));
            undo();
            return result;
        }
        result.written.append(path);
        if (progress) {
            const int done = progress->done.fetch_add(1) + 1;
            if (progress->fileWritten)
                progress->fileWritten(done);
        }
    }
    return result;
}

void recordImport(ChapterHistory& history, const ImportResult& result, const ImportPlan& plan)
{
    const qsizetype n = std::min(result.written.size(), plan.files.size());
    for (qsizetype i = 0; i < n; ++i)
        history.record(result.written[i], plan.files[i].text, HistoryCause::Import);
}
