#include "importwriter.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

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

// Names the volume folders and files of one import in its target folder. A
// name is taken when something of that name is on disk or an earlier file of
// the same import was given it, so the names come out the same whether the
// earlier files are written yet (the writer) or not (the preview).
class ImportNamer
{
public:
    ImportNamer(const FileOps& files, const QString& target) : m_files(files), m_target(target) {}

    // The path a file gets: in the target, or in its volume's own folder.
    QString pathOf(const ImportFile& file)
    {
        const QString folder = folderOf(file.folder);
        const QString name = nextFreeName(importFileName(file.title), false, [&](const QString& candidate) {
            return taken(joinPath(folder, candidate));
        });
        return give(joinPath(folder, name));
    }

private:
    QString folderOf(const QString& volume)
    {
        if (volume.isEmpty())
            return m_target;
        auto known = m_volumes.constFind(volume);
        if (known == m_volumes.cend()) {
            // A volume gets a folder of its own, never one already there.
            const QString name = nextFreeName(folderName(volume), true, [&](const QString& candidate) {
                return taken(joinPath(m_target, candidate));
            });
            known = m_volumes.insert(volume, give(joinPath(m_target, name)));
        }
        return *known;
    }
    bool taken(const QString& path) const
    {
        return m_given.contains(normalizePath(path)) || m_files.pathExists(path);
    }
    QString give(const QString& path)
    {
        const QString normal = normalizePath(path);
        m_given.insert(normal);
        return normal;
    }

    const FileOps& m_files;
    QString m_target;
    QHash<QString, QString> m_volumes; // a volume's title to its folder
    QSet<QString> m_given;
};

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

QStringList importPaths(const FileOps& files, const QString& target, const ImportPlan& plan)
{
    ImportNamer namer(files, target);
    QStringList paths;
    paths.reserve(plan.files.size());
    for (const ImportFile& file : plan.files)
        paths.append(namer.pathOf(file));
    return paths;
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
    // Makes `path` and every missing folder above it one by one, noting each,
    // so that an undo removes exactly the folders this import made.
    const auto makeFolder = [&](const QString& path) {
        QStringList missing;
        for (QString at = path; !files.pathExists(at);) {
            missing.prepend(at);
            const QString up = parentPath(at);
            if (up == at)
                break;
            at = up;
        }
        for (const QString& folder : std::as_const(missing)) {
            if (Status made = files.makeDir(folder); !made)
                return made;
            result.createdFolders.append(folder);
        }
        return Status();
    };
    if (Status made = makeFolder(target); !made) {
        result.status = made;
        undo();
        return result;
    }
    ImportNamer namer(files, target);
    for (const ImportFile& file : plan.files) {
        if (progress && progress->cancelled.load()) {
            undo();
            result.cancelled = true;
            return result;
        }
        const QString path = namer.pathOf(file);
        if (Status made = makeFolder(parentPath(path)); !made) {
            result.status = made;
            undo();
            return result;
        }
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
