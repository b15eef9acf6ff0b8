/*
 * Reads start-up flags into StartOptions from the raw argument list, skipping the program name;
 * arguments it does not know are ignored rather than reported.
 */
#include "options.h"

#include <QRegularExpression>

StartOptions parseStartOptions(const QStringList& args)
{
    StartOptions o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Only the last argument can lack a value; then `error` is set and `into` stays empty.
        const auto value = [&](QString& into) {
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(a);
                return;
            }
            into = args.at(++i);
        };
        if (a == QLatin1String("--screenshot")) {
            value(o.screenshot);
        } else if (a == QLatin1String("--size")) {
            QString s;
            value(s);
            static const QRegularExpression rx(QStringLiteral("^(\\d+)x(\\d+)$"));
            const auto m = rx.match(s);
            // "1280x720" gives QSize(1280, 720); "1280" fails the match, and a value that was
            // missing matches as empty but keeps its own error.
            if (m.hasMatch())
                o.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
            else if (o.error.isEmpty())
                o.error = QStringLiteral("--size takes WIDTHxHEIGHT");
        } else if (a == QLatin1String("--book")) {
            value(o.book);
        } else if (a == QLatin1String("--view")) {
            value(o.view);
        }
    }
    return o;
}
