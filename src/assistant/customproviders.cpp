/*
 * Validates and stores the author's own chat-completions providers and their extra request
 * headers. customProviderFrom turns a CustomProviderInput into a Provider after checking its
 * address with parseHttpEndpoint and its headers with parseExtraHeaders. The same function
 * rebuilds providers read from JSON, so stored entries pass the same checks as typed ones. Extra
 * headers take three shapes: the editable "Name: value" text, a compact JSON array of pairs, and
 * HttpHeaders for requests; the JSON is read back through parseExtraHeaders. Headers are not part
 * of the Provider or its JSON record.
 */
#include "customproviders.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "workspace/ids.h"

namespace {

const QString prefix = QStringLiteral("custom-");

// Headers the program writes itself or that shape the connection.
bool reservedHeader(const QString& name)
{
    static const QSet<QString> reserved{
        QStringLiteral("authorization"),
        QStringLiteral("content-type"),
        QStringLiteral("content-length"),
        QStringLiteral("host"),
        QStringLiteral("connection"),
        QStringLiteral("transfer-encoding"),
        QStringLiteral("user-agent"),
        QStringLiteral("accept-encoding"),
        QStringLiteral("proxy-authorization"),
        QStringLiteral("upgrade"),
        QStringLiteral("te"),
        QStringLiteral("keep-alive"),
        QStringLiteral("expect"),
        QStringLiteral("cookie"),
    };
    // The name is compared in lower case, so Content-Type and CONTENT-TYPE are both refused.
    return reserved.contains(name.toLower());
}

} // namespace

QList<ProviderModel> customModelList(const QStringList& ids)
{
    QList<ProviderModel> models;
    // Each id serves as both the model id and its display name.
    for (const QString& id : ids)
        models.append({id, id});
    return models;
}

bool isCustomProviderId(const QString& id)
{
    // The bare prefix is refused, and so is any slash, since a reference joins provider and model
    // with one.
    return id.startsWith(prefix) && id.size() > prefix.size() && !id.contains(QLatin1Char('/'));
}

QString newCustomProviderId()
{
    return prefix + makeId(QString());
}

QString extraHeadersAccount(const QString& providerId)
{
    return providerId + QStringLiteral(".headers");
}

Result<ExtraHeaders> parseExtraHeaders(const QString& text)
{
    // Header names must be made of HTTP token characters; spaces, colons and non-ASCII letters
    // fail.
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    ExtraHeaders headers;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Trimming also removes a trailing carriage return, so CRLF text still reads line by line.
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Only the first colon splits, so "X-Key: a:b" gives the name X-Key and the value a:b; an
        // empty value is accepted.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? line : line.left(colon).trimmed();
        const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        if (colon < 0 || !token.match(name).hasMatch())
            return Result<ExtraHeaders>::failure(QStringLiteral(
                "请求头格式应为「名称: 值」，每行一个 Headers read \"Name: value\", one a line"));
        if (reservedHeader(name))
            return Result<ExtraHeaders>::failure(
                QStringLiteral("请求头 %1 由程序自行设置 The program sets %1 itself").arg(name));
        // A carriage return or NUL inside the value is refused; no line feed can remain after the
        // split.
        if (value.contains(QLatin1Char('\r')) || value.contains(QChar(0)))
            return Result<ExtraHeaders>::failure(QStringLiteral("请求头的值无效 Invalid header value"));
        // Duplicate names are kept, in the order typed.
        headers.append({name, value});
    }
    return headers;
}

QString extraHeadersText(const ExtraHeaders& headers)
{
    QStringList lines;
    for (const auto& [name, value] : headers)
        lines.append(name + QStringLiteral(": ") + value);
    // The lines are joined by line feeds, so parseExtraHeaders reads the text back to the same
    // list.
    return lines.join(QLatin1Char('\n'));
}

HttpHeaders toHttpHeaders(const ExtraHeaders& headers)
{
    HttpHeaders out;
    for (const auto& [name, value] : headers)
        out.append(std::pair<QByteArray, QByteArray>(name.toUtf8(), value.toUtf8()));
    return out;
}

QString extraHeadersJson(const ExtraHeaders& headers)
{
    QJsonArray array;
    for (const auto& [name, value] : headers)
        array.append(QJsonArray{name, value});
    // Each header becomes a two-string array, e.g. [["X-Team","a"]], which keeps order and
    // duplicates.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

ExtraHeaders extraHeadersFromJson(const QString& json)
{
    // Read back through the same checks as typed headers.
    QStringList lines;
    // Text that is not a JSON array reads as an empty array; entries other than two-string arrays
    // are skipped.
    for (const QJsonValue& entry : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() == 2 && pair[0].isString() && pair[1].isString())
            lines.append(pair[0].toString() + QStringLiteral(": ") + pair[1].toString());
    }
    const auto parsed = parseExtraHeaders(lines.join(QLatin1Char('\n')));
    // One header failing the checks, such as a stored reserved name, empties the whole list.
    return parsed ? parsed.value() : ExtraHeaders();
}

Result<Provider> customProviderFrom(const QString& id, const CustomProviderInput& input)
{
    const auto endpoint = parseHttpEndpoint(input.baseUrl);
    if (!endpoint)
        return Result<Provider>::failure(endpoint.error());
    // Headers are only validated here; the Provider carries none of them.
    if (const auto headers = parseExtraHeaders(input.headers); !headers)
        return Result<Provider>::failure(headers.error());
    Provider p;
    p.id = id;
    // A blank name falls back to the endpoint's host.
    p.name = input.name.trimmed().isEmpty() ? endpoint.value().host : input.name.trimmed();
    p.nameEn =
        input.acceptsTools ? QStringLiteral("自定义 Custom") : QStringLiteral("自定义 Custom · 纯对话");
    // The normalised address from the endpoint replaces the one typed.
    p.baseUrl = endpoint.value().baseUrl();
    p.acceptsTools = input.acceptsTools;
    return p;
}

std::optional<HttpEndpoint> endpointOf(const Provider& provider)
{
    const auto endpoint = parseHttpEndpoint(provider.baseUrl);
    if (!endpoint)
        return std::nullopt;
    return endpoint.value();
}

bool keyOptional(const Provider& provider)
{
    const auto endpoint = endpointOf(provider);
    // keyOptional is false for every provider whose id is not a custom one, and for custom ones
    // off a loopback host.
    return isCustomProviderId(provider.id) && endpoint && isLoopbackHost(endpoint->host);
}

QJsonArray customProvidersToJson(const QList<Provider>& providers)
{
    QJsonArray array;
    for (const Provider& p : providers) {
        QJsonArray models;
        for (const ProviderModel& m : p.models)
            models.append(m.id);
        // Models are stored by id only, which matches customModelList on reading; headers stay out
        // of this record.
        array.append(QJsonObject{{QStringLiteral("id"), p.id},
                                 {QStringLiteral("name"), p.name},
                                 {QStringLiteral("baseUrl"), p.baseUrl},
                                 {QStringLiteral("models"), models},
                                 {QStringLiteral("acceptsTools"), p.acceptsTools}});
    }
    return array;
}

QList<Provider> customProvidersFromJson(const QJsonArray& array)
{
    QList<Provider> providers;
    QSet<QString> seen;
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        const QString id = o.value(QStringLiteral("id")).toString();
        // An id counts as seen only once its entry reads as a provider, so an earlier entry with a
        // bad address does not block a later one.
        if (!isCustomProviderId(id) || seen.contains(id))
            continue;
        CustomProviderInput input;
        input.name = o.value(QStringLiteral("name")).toString();
        input.baseUrl = o.value(QStringLiteral("baseUrl")).toString();
        // acceptsTools defaults to true when it is missing or not a boolean.
        input.acceptsTools = o.value(QStringLiteral("acceptsTools")).toBool(true);
        // Going through customProviderFrom applies the address check; input.headers stays empty,
        // so the header check cannot fail here.
        auto provider = customProviderFrom(id, input);
        if (!provider)
            continue;
        QStringList models;
        // Model ids must be non-empty strings; duplicates are dropped and the order is kept.
        for (const QJsonValue& m : o.value(QStringLiteral("models")).toArray())
            if (m.isString() && !m.toString().isEmpty() && !models.contains(m.toString()))
                models.append(m.toString());
        provider.value().models = customModelList(models);
        seen.insert(id);
        providers.append(provider.value());
    }
    return providers;
}
