/*
 * Drives the minisign command-line tool through QProcess to make a key pair in a directory and to
 * sign files, so fixtures hold real signatures. makeMinisignKeys has to run first: minisignSign
 * uses the secret-key path it stores, and publicKeyBase64 reads the public-key file it names. Both
 * go through run, which turns the process outcome into a bool, and readAll, which turns an
 * unreadable file into an empty array.
 */
#include "minisigntool.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

bool run(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("minisign"), arguments);
    p.closeWriteChannel();
    // Waits at most 60 seconds; a process that does not finish in time, or never started, counts
    // as failure.
    if (!p.waitForFinished(60000))
        return false;
    // Output is logged only on a nonzero exit; the channels were merged, so both stdout and stderr
    // appear in the warning.
    if (p.exitCode() != 0)
        qWarning("minisign %s: %s", qPrintable(arguments.join(u' ')), p.readAll().constData());
    // A crashed process can report exit code 0, so the exit status is checked as well.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing file yields an empty array, so publicKeyBase64 then gives an empty string and
    // minisignSign an empty signature.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QString MinisignKeys::publicKeyBase64() const
{
    return QString::fromLatin1(readAll(publicKeyPath).toBase64());
}

MinisignKeys makeMinisignKeys(const QString& dir)
{
    MinisignKeys keys;
    QDir().mkpath(dir);
    keys.publicKeyPath = dir + QStringLiteral("/test.pub");
    keys.secretKeyPath = dir + QStringLiteral("/test.key");
    // -W makes the secret key without a password, so later -S runs need no input on the closed
    // write channel.
    if (!run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), keys.publicKeyPath,
              QStringLiteral("-s"), keys.secretKeyPath}))
        keys.error = QStringLiteral("minisign -G failed");
    return keys;
}

QByteArray minisignSign(const MinisignKeys& keys, const QString& file, bool legacy)
{
    // Legacy and prehashed signatures of one file go to different files, so both can exist side by
    // side.
    const QString sigPath = file + (legacy ? QStringLiteral(".legacy.minisig") : QStringLiteral(".minisig"));
    QStringList args{QStringLiteral("-S"),
                     QStringLiteral("-s"),
                     keys.secretKeyPath,
                     QStringLiteral("-m"),
                     file,
                     QStringLiteral("-x"),
                     sigPath};
    if (legacy)
        args.append(QStringLiteral("-l"));
    if (!run(args))
        return {};
    return readAll(sigPath);
}
