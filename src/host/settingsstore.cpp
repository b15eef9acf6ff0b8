/*
 * Keeps JSON object files as in-memory key-value stores and hands them out by name. KeyValueStore
 * reads its file on construction and on reload, changes only its in-memory object, and writes back
 * only through save. SettingsStore checks the store:load command, cleans and vets the name, and
 * caches one store per cleaned name, so later opens share it.
 */
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "permissionset.h"

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace

KeyValueStore::KeyValueStore(QString file) : m_file(std::move(file))
{
    reload();
}

void KeyValueStore::reload()
{
    // Resetting first means a failed read leaves an empty store without a stale error; a missing
    // file is not an error.
    m_members = Json::object();
    m_openError.reset();
    QFile f(m_file);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        m_openError = f.errorString();
        return;
    }
    const QByteArray bytes = f.readAll();
    // No exceptions: a malformed or binary file answers a discarded value.
    Json parsed = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    // Valid JSON that is not an object, such as an array or a number, is refused as well, because
    // keys must be object members.
    if (parsed.is_discarded() || !parsed.is_object()) {
        m_openError = QStringLiteral("not a JSON object: %1").arg(m_file);
        return;
    }
    m_members = std::move(parsed);
}

std::optional<KeyValueStore::Json> KeyValueStore::get(const QString& key) const
{
    const auto it = m_members.find(utf8(key));
    if (it == m_members.end())
        return std::nullopt;
    return *it;
}

bool KeyValueStore::has(const QString& key) const
{
    return m_members.contains(utf8(key));
}

void KeyValueStore::set(const QString& key, Json value)
{
    // Adds the key or overwrites its value; the ordered JSON type keeps members in order of first
    // insertion.
    m_members[utf8(key)] = std::move(value);
}

bool KeyValueStore::remove(const QString& key)
{
    return m_members.erase(utf8(key)) > 0;
}

void KeyValueStore::clear()
{
    m_members = Json::object();
}

QStringList KeyValueStore::keys() const
{
    QStringList out;
    for (auto it = m_members.begin(); it != m_members.end(); ++it)
        out.append(QString::fromStdString(it.key()));
    return out;
}

Status KeyValueStore::save() const
{
    // Strings come from QString, so they are valid UTF-8; replace anything
    // else rather than throw.
    const std::string text = m_members.dump(2, ' ', false, Json::error_handler_t::replace);
    // QSaveFile writes a temporary file and renames it on commit, so a failed save leaves the old
    // file intact.
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return Status::failure(QStringLiteral("could not create folder for %1").arg(m_file));
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return Status::failure(f.errorString());
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        f.cancelWriting();
        return Status::failure(f.errorString());
    }
    if (!f.commit())
        return Status::failure(f.errorString());
    return {};
}

SettingsStore::SettingsStore(const PermissionSet& permissions, QString dataFolder)
    : m_permissions(permissions), m_folder(std::move(dataFolder))
{
}

SettingsStore::~SettingsStore() = default;

Result<KeyValueStore*> SettingsStore::open(const QString& name)
{
    using R = Result<KeyValueStore*>;
    if (auto acl = m_permissions.checkCommand(QStringLiteral("store"), QStringLiteral("load")); !acl)
        return R::failure(acl.error());
    // Backslashes count as separators, so "a\..\b" is caught by the ".." check.
    QString rel = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) ||
        rel.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return R::failure(QStringLiteral("invalid store name: %1").arg(name));
    // "./a.json" and "zentora//a.json" name the same file as their clean
    // spelling, so they must share its store.
    rel = PermissionSet::cleanPath(rel);
    // A cleaned name of "." would name the data folder itself.
    if (rel == QLatin1String("."))
        return R::failure(QStringLiteral("invalid store name: %1").arg(name));
    // The cache is consulted before the path check, so a name already opened is not checked
    // against the file scope again.
    if (auto it = m_open.constFind(rel); it != m_open.constEnd())
        return it.value().get();
    // The store file lies in the file scope like any other path: not in the
    // fenced folder, not through a link into it.
    auto file = m_permissions.checkPath(m_folder + QLatin1Char('/') + rel);
    if (!file)
        return R::failure(file.error());
    // The constructor cannot fail; an unreadable file surfaces through openError of the returned
    // store.
    auto store = std::make_shared<KeyValueStore>(file.value());
    m_open.insert(rel, store);
    // The pointer stays valid as long as this SettingsStore, whose m_open holds the owning shared
    // pointer.
    return store.get();
}
