/*
 * Runs a headless export from the command line, with "export" as the first argument and options
 * after it. parseArguments folds the options into one record with an error text. runExportCommand
 * stops at the first error, then reads the book from disk, builds an export request and runs the
 * export. It uses the file service and permission set the program itself uses.
 */
#include "exportcommand.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#include "host/appfolders.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "workspace/export/exportjob.h"
#include "workspace/fileops.h"

namespace {

// error stays empty while parsing succeeds; the first message set ends the parsing loop.
struct ExportArguments
{
    QString book;
    QString out;
    QString volume;
    ExportOptions options;
    QString error;
};

ExportArguments parseArguments(const QStringList& args)
{
    ExportArguments a;
    bool haveFormat = false;
    // Starts at index 2, past the program name and the word export.
    for (qsizetype i = 2; i < args.size() && a.error.isEmpty(); ++i) {
        const QString& arg = args.at(i);
        // Takes the next argument and moves i past it; at the end of the list it sets the error
        // and returns empty, e.g. for a trailing --out.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                a.error = QStringLiteral("%1 needs a value").arg(arg);
                return {};
            }
            return args.at(++i);
        };
        if (arg == QLatin1String("--book")) {
            a.book = value();
        } else if (arg == QLatin1String("--out")) {
            a.out = value();
        } else if (arg == QLatin1String("--volume")) {
            a.volume = value();
        } else if (arg == QLatin1String("--layout")) {
            a.options.layout = true;
        } else if (arg == QLatin1String("--format")) {
            const QString name = value();
            if (auto format = exportFormatNamed(name)) {
                a.options.format = *format;
                haveFormat = true;
            } else if (a.error.isEmpty()) {
                a.error = QStringLiteral("unknown format %1 (txt, epub, docx, md or zip)").arg(name);
            }
        } else if (arg == QLatin1String("--encoding")) {
            const QString name = value();
            if (auto encoding = textEncodingNamed(name))
                a.options.encoding = *encoding;
            else if (a.error.isEmpty())
                a.error = QStringLiteral("unknown encoding %1 (utf-8, utf-8-bom or gb18030)").arg(name);
        } else {
            a.error = QStringLiteral("unknown option %1").arg(arg);
        }
    }
    // Required options are checked in the order book, format, out, and only when there is no
    // earlier error, so only one message is ever reported.
    if (a.error.isEmpty() && a.book.isEmpty())
        a.error = QStringLiteral("--book is missing");
    else if (a.error.isEmpty() && !haveFormat)
        a.error = QStringLiteral("--format is missing");
    else if (a.error.isEmpty() && a.out.isEmpty())
        a.error = QStringLiteral("--out is missing");
    return a;
}

// Prints the message to stderr with a prefix and gives exit code 1 to return from the command.
int fail(const QString& message)
{
    std::fprintf(stderr, "zentora export: %s\n", qPrintable(message));
    return 1;
}

} // namespace

bool isExportCommand(const QStringList& args)
{
    // True only when "export" is the first argument after the program name.
    return args.size() > 1 && args.at(1) == QLatin1String("export");
}

int runExportCommand(const QStringList& args)
{
    const ExportArguments a = parseArguments(args);
    if (!a.error.isEmpty())
        return fail(a.error);
    // The folders and the permission set the window would use, so the command
    // reaches no more than the program does.
    const PermissionSet permissions = PermissionSet::standard(AppFolders::standard());
    const FileService service(permissions);
    const FileOps files(service);
    auto book = readBookFromDisk(files, a.book);
    if (!book)
        return fail(book.error());
    // The volume is passed on as given and is empty when --volume was absent.
    auto request = requestFromDisk(book.value(), a.volume);
    if (!request)
        return fail(request.error());
    ExportRequest r = request.value();
    // The command-line options replace the request's own options, and the output path is made
    // absolute against the current directory.
    r.options = a.options;
    r.outPath = QFileInfo(a.out).absoluteFilePath();
    // A book with no chapters fails before any export runs.
    if (r.book.chapters.isEmpty())
        return fail(QStringLiteral("the book at %1 has no chapters").arg(a.book));
    if (const Status s = runExport(files, r); !s)
        return fail(s.error());
    return 0;
}
