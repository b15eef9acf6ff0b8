/*
 * Runs an import from the command line. Arguments are parsed into ImportArgs, and the book folder
 * and target folder are resolved. The files are then planned and written through a file service
 * with standard permissions. The import is recorded in the book's chapter history before the
 * written paths are printed. Every failed check returns through `fail`, with status 2 for bad
 * usage and 1 otherwise.
 */
#include "importcommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "host/appfolders.h"
#include "host/fileservice.h"
#include "host/identity.h"
#include "host/permissionset.h"
#include "workspace/chapterhistory.h"
#include "workspace/fileops.h"
#include "workspace/import/importsource.h"
#include "workspace/import/importwriter.h"
#include "workspace/paths.h"

namespace {

struct ImportArgs
{
    QString book;
    QString into;
    QString encoding;
    QStringList files;
    QString error;
};

ImportArgs parseImportArgs(const QStringList& args)
{
    ImportArgs a;
    // Starts at 2 because index 0 is the program and index 1 is the word `import` that
    // isImportCommand checked.
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Options that take a value point at the field they fill; a repeated option keeps its last
        // value.
        QString* value = arg == QLatin1String("--book")       ? &a.book
                         : arg == QLatin1String("--into")     ? &a.into
                         : arg == QLatin1String("--encoding") ? &a.encoding
                                                              : nullptr;
        if (value) {
            if (i + 1 >= args.size()) {
                a.error = QStringLiteral("%1 needs a value").arg(arg);
                return a;
            }
            *value = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--"))) {
            a.error = QStringLiteral("unknown option %1").arg(arg);
            return a;
        } else {
            // Anything not starting with `--` is a file to import, kept in the order given; option
            // values were already consumed by `++i`.
            a.files.append(arg);
        }
    }
    // Reached only when parsing met no error; a missing book is reported before an empty file
    // list.
    if (a.book.isEmpty())
        a.error = QStringLiteral("--book DIR is required");
    else if (a.files.isEmpty())
        a.error = QStringLiteral("no file to import");
    return a;
}

int fail(const QString& message, int status = 1)
{
    std::fprintf(stderr, "zentora import: %s\n", message.toUtf8().constData());
    return status;
}

// Relative paths are resolved against the current directory, so a script's paths mean what they
// mean in its shell, and then passed through normalizePath.
QString absolute(const QString& path)
{
    return normalizePath(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

} // namespace

bool isImportCommand(const QStringList& args)
{
    return args.size() > 1 && args.at(1) == QLatin1String("import");
}

int runImportCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(Identity::productName);
    QCoreApplication::setOrganizationName(Identity::company);
    const ImportArgs args = parseImportArgs(QCoreApplication::arguments());
    if (!args.error.isEmpty())
        return fail(args.error + QStringLiteral(" (usage: zentora import --book DIR [--into FOLDER] "
                                                "[--encoding NAME] FILE...)"),
                    2);
    const QString book = absolute(args.book);
    if (!QFileInfo(book).isDir())
        return fail(QStringLiteral("作品文件夹不存在 Book folder not found: %1").arg(args.book));
    const Result<QString> target = importTarget(book, args.into);
    if (!target)
        return fail(target.error());

    const PermissionSet permissions = PermissionSet::standard(AppFolders::standard());
    const FileService service(permissions);
    const FileOps files(service);
    QStringList paths;
    for (const QString& file : args.files)
        paths.append(absolute(file));
    const Result<ImportPlan> plan = planImport(service, paths, ImportOptions{args.encoding, QString()});
    if (!plan)
        return fail(plan.error());
    // A plan that succeeded but holds no files is still refused, so nothing is written and nothing
    // is recorded.
    if (plan.value().files.isEmpty())
        return fail(QStringLiteral("没有可导入的内容 Nothing to import"));
    const ImportResult result = writeImport(files, target.value(), plan.value());
    if (!result.status)
        return fail(result.status.error());

    ChapterHistory history;
    history.setBook(book);
    recordImport(history, result, plan.value());
    // No event loop runs in this command and the process ends right after, so the history's
    // pending work is waited for here.
    history.waitForIdle();
    for (const QString& path : result.written)
        std::fprintf(stdout, "%s\n", path.toUtf8().constData());
    return 0;
}
