/*
 * Converts the saved chat record between its JSON text and the Conversation, ChatMessage and
 * ChangeProposal values. parseChats walks the sessions array through parseMessage and
 * parseProposal, and drops any entry that lacks its required strings rather than failing the whole
 * read. serializeChats writes each message through toJson. Both sides use nlohmann's ordered_json,
 * so members come out in the order they are assigned. The small member helpers turn a missing or
 * wrongly typed member into nullopt, zero or false.
 */
#include "chatmodel.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

QString str(const Json& j)
{
    // Callers check is_string first, because get<std::string> on any other JSON type would throw.
    return QString::fromStdString(j.get<std::string>());
}

std::optional<QString> stringMember(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return str(*it);
}

qint64 numberMember(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    // A missing or non-numeric member reads as 0, so absent timestamps and deltas come back as
    // zero.
    return it != obj.end() && it->is_number() ? it->get<qint64>() : 0;
}

bool boolMember(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

std::optional<ChangeProposal> parseProposal(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    // A proposal needs both a path and a new text; without either it is dropped, and the message
    // is kept with no proposal.
    auto path = stringMember(j, "path");
    auto newText = stringMember(j, "newText");
    if (!path || !newText)
        return std::nullopt;
    ChangeProposal p;
    p.path = *path;
    // Without a name, the path itself is used as the name.
    p.name = stringMember(j, "name").value_or(*path);
    p.newText = *newText;
    p.oldText = stringMember(j, "oldText");
    p.delta = numberMember(j, "delta");
    // Any status other than pending, reverted and partial, a missing one included, reads as kept.
    // For example "accepted" becomes "kept", unlike the struct's pending default.
    const QString status = stringMember(j, "status").value_or(QStringLiteral("kept"));
    p.status = (status == QLatin1String("pending") || status == QLatin1String("reverted") ||
                status == QLatin1String("partial"))
                   ? status
                   : QStringLiteral("kept");
    if (const auto it = j.find("keptHunks"); it != j.end() && it->is_array()) {
        QList<int> kept;
        for (const auto& index : *it)
            if (index.is_number_integer() && index.get<qint64>() >= 0 && index.get<qint64>() < (1 << 30))
                kept.append(index.get<int>());
        p.keptHunks = kept;
    }
    return p;
}

std::optional<ChatMessage> parseMessage(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    auto id = stringMember(j, "id");
    auto role = stringMember(j, "role");
    // A message needs a string id and a role of exactly user or ai; any other message is dropped
    // on its own by parseChats.
    if (!id || !role || (*role != QLatin1String("user") && *role != QLatin1String("ai")))
        return std::nullopt;
    ChatMessage m;
    m.id = *id;
    m.role = *role;
    m.text = stringMember(j, "text").value_or(QString());
    if (const auto it = j.find("context"); it != j.end() && it->is_array())
        for (const auto& label : *it)
            if (label.is_string())
                m.context.append(str(label));
    m.model = stringMember(j, "model").value_or(QString());
    // A reply saved mid-stream is finished now.
    m.thinking = false;
    m.reasoning = stringMember(j, "reasoning");
    m.stopped = boolMember(j, "stopped");
    // A proposal member that fails parseProposal leaves proposal empty but keeps the message.
    if (const auto it = j.find("proposal"); it != j.end())
        m.proposal = parseProposal(*it);
    return m;
}

Json toJson(const ChatMessage& m)
{
    Json j;
    j["id"] = m.id.toStdString();
    j["role"] = m.role.toStdString();
    j["text"] = m.text.toStdString();
    // User messages store only id, role, text and context; the ai-only fields are never written
    // for them.
    if (m.role == QLatin1String("user")) {
        Json labels = Json::array();
        for (const auto& l : m.context)
            labels.push_back(l.toStdString());
        j["context"] = std::move(labels);
        return j;
    }
    j["model"] = m.model.toStdString();
    // thinking is written out, but parseMessage ignores it when reading and sets it to false.
    j["thinking"] = m.thinking;
    if (m.reasoning)
        j["reasoning"] = m.reasoning->toStdString();
    if (m.stopped)
        j["stopped"] = true;
    if (m.proposal) {
        const auto& p = *m.proposal;
        Json pj;
        pj["path"] = p.path.toStdString();
        pj["name"] = p.name.toStdString();
        pj["newText"] = p.newText.toStdString();
        if (p.oldText)
            pj["oldText"] = p.oldText->toStdString();
        pj["delta"] = p.delta;
        pj["status"] = p.status.toStdString();
        if (p.keptHunks) {
            Json kept = Json::array();
            for (const int index : *p.keptHunks)
                kept.push_back(index);
            pj["keptHunks"] = std::move(kept);
        }
        j["proposal"] = std::move(pj);
    }
    return j;
}

} // namespace

std::optional<QList<Conversation>> parseChats(const QByteArray& utf8)
{
    // This is the non-throwing parse: malformed text yields a discarded value instead of an
    // exception.
    const Json doc = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (doc.is_discarded())
        return std::nullopt;
    QList<Conversation> sessions;
    // Valid JSON of the wrong shape, such as an array or an object without sessions, gives an
    // empty list, which callers can tell apart from nullopt.
    if (!doc.is_object())
        return sessions;
    const auto list = doc.find("sessions");
    if (list == doc.end() || !list->is_array())
        return sessions;
    for (const auto& s : *list) {
        if (!s.is_object())
            continue;
        auto id = stringMember(s, "id");
        // Sessions without a string id are skipped; their other missing members take defaults.
        if (!id)
            continue;
        Conversation c;
        c.id = *id;
        c.title = stringMember(s, "title").value_or(newChatTitle);
        c.createdAt = numberMember(s, "createdAt");
        c.updatedAt = numberMember(s, "updatedAt");
        if (const auto msgs = s.find("messages"); msgs != s.end() && msgs->is_array())
            for (const auto& m : *msgs)
                if (auto parsed = parseMessage(m))
                    c.messages.append(std::move(*parsed));
        sessions.append(std::move(c));
    }
    return sessions;
}

QString serializeChats(const QList<Conversation>& sessions)
{
    Json list = Json::array();
    for (const auto& c : sessions) {
        Json j;
        j["id"] = c.id.toStdString();
        j["title"] = c.title.toStdString();
        Json msgs = Json::array();
        for (const auto& m : c.messages)
            msgs.push_back(toJson(m));
        j["messages"] = std::move(msgs);
        j["createdAt"] = c.createdAt;
        j["updatedAt"] = c.updatedAt;
        list.push_back(std::move(j));
    }
    Json doc;
    doc["sessions"] = std::move(list);
    // The text is indented by two spaces with non-ASCII characters left unescaped. Invalid UTF-8
    // in a string is replaced, so dump does not throw.
    return QString::fromStdString(doc.dump(2, ' ', false, Json::error_handler_t::replace));
}
