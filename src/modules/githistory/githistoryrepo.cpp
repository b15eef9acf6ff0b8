#include "workspace/historyrepo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <git2.h>
#include <git2/sys/odb_backend.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "workspace/historyprune.h"
#include "workspace/paths.h"

namespace {

// Owners of libgit2 objects.
template <typename T, void (*Free)(T*)> struct Freer
{
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, Freer<T, Free>>;
using CommitPtr = Owned<git_commit, git_commit_free>;
using TreePtr = Owned<git_tree, git_tree_free>;
using EntryPtr = Owned<git_tree_entry, git_tree_entry_free>;
using BlobPtr = Owned<git_blob, git_blob_free>;
using BuilderPtr = Owned<git_treebuilder, git_treebuilder_free>;
using SignaturePtr = Owned<git_signature, git_signature_free>;
using RefIterPtr = Owned<git_reference_iterator, git_reference_iterator_free>;
using PackPtr = Owned<git_packbuilder, git_packbuilder_free>;
using WalkPtr = Owned<git_revwalk, git_revwalk_free>;
using OdbPtr = Owned<git_odb, git_odb_free>;

constexpr int repackLooseObjects = 200;

QString gitError()
{
    const git_error* e = git_error_last();
    return e && e->message ? QString::fromUtf8(e->message) : QStringLiteral("unknown libgit2 error");
}

QByteArray refName(const QString& rel)
{
    // Any path becomes a valid ref name.
    return "refs/chapters/" + QCryptographicHash::hash(rel.toUtf8(), QCryptographicHash::Sha1).toHex();
}

QString messageFor(const QString& cause, qsizetype words, qint64 ms)
{
    return QStringLiteral("%1\n\nwords: %2\nms: %3\n").arg(cause).arg(words).arg(ms);
}

HistoryState stateOf(const git_commit* commit)
{
    HistoryState s;
    s.id = QString::fromLatin1(git_oid_tostr_s(git_commit_id(commit)));
    const QString message = QString::fromUtf8(git_commit_message(commit));
    const QStringList lines = message.split(u'\n');
    s.cause = lines.value(0);
    s.timeMs = qint64(git_commit_time(commit)) * 1000;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("words: ")))
            s.words = line.mid(7).toLongLong();
        else if (line.startsWith(QLatin1String("ms: ")))
            s.timeMs = line.mid(4).toLongLong();
    }
    return s;
}

// What stopped one attempt at a record.
enum class Stop
{
    None,
    Damaged,     // the repository cannot be read: it is set aside
    Locked,      // another writer holds the chapter line's lock
    LineMoved,   // another writer recorded on the line since it was read
    Transient,   // the disk or the system: this record is skipped
    Unavailable, // no repository to write to
};

struct Outcome
{
    Result<bool> result;
    Stop stop = Stop::None;
};

// Whether a failed read means the repository itself is damaged, rather than
// the system or another writer standing in the way.
bool readShowsDamage(int code)
{
    if (code == GIT_ELOCKED || code == GIT_EMODIFIED)
        return false;
    const git_error* e = git_error_last();
    return !(e && (e->klass == GIT_ERROR_OS || e->klass == GIT_ERROR_NOMEMORY));
}

Outcome readFailed(const QString& what, int code)
{
    const bool damaged = readShowsDamage(code);
    return {Result<bool>::failure(what + QStringLiteral(": ") + gitError()),
            damaged ? Stop::Damaged : Stop::Transient};
}

// A failed write never means damage: what was there is still readable.
Outcome writeFailed(const QString& what, int code)
{
    const Stop stop = code == GIT_ELOCKED     ? Stop::Locked
                      : code == GIT_EMODIFIED ? Stop::LineMoved
                                              : Stop::Transient;
    return {Result<bool>::failure(what + QStringLiteral(": ") + gitError()), stop};
}

bool isLink(const QFileInfo& info)
{
    return info.isSymbolicLink() || info.isJunction();
}

// Where a line that had to make room for another is kept: a name no chapter
// path gives (a path holds no NUL), still under refs/chapters/, so that every
// version of the program prunes and packs it like any line.
QByteArray setAsideRefName(const QString& rel, qint64 ms, int n)
{
    const QByteArray key = QByteArray("set-aside") + '\0' + QByteArray::number(ms) + '\0' +
                           QByteArray::number(n) + '\0' + rel.toUtf8();
    return "refs/chapters/" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
}

// The one file a state's tree holds: its path and blob.
std::optional<std::pair<QString, git_oid>> singleFile(git_repository* repo, const git_tree* tree)
{
    QString path;
    TreePtr owned;
    while (tree && git_tree_entrycount(tree) == 1) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree, 0);
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) +
                QString::fromUtf8(git_tree_entry_name(entry));
        if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB)
            return std::pair{path, *git_tree_entry_id(entry)};
        git_tree* next = nullptr;
        if (git_tree_lookup(&next, repo, git_tree_entry_id(entry)) != 0)
            return std::nullopt;
        owned.reset(next);
        tree = next;
    }
    return std::nullopt;
}


class GitHistoryRepo final : public HistoryRepo
{
public:
    explicit GitHistoryRepo(QString bookFolder);
    ~GitHistoryRepo() override;

    Result<bool> record(const QString& rel, const QString& text, const QString& cause, qint64 timeMs) override;
    void moved(const QList<std::pair<QString, QString>>& rels, qint64 nowMs) override;
    QList<HistoryState> states(const QString& rel) override;
    std::optional<QString> text(const QString& rel, const QString& id) override;
    int prune(qint64 nowMs) override;
    Status repack() override;
    qint64 sizeOnDisk() const override;

private:
    bool ensureOpen();
    void close();
    // Moves the damaged repository aside and starts a new one; false when no
    // new one could be started.
    bool setAside(const QString& why);
    // Removes the lock files of the repository no process holds any more;
    // answers how many.
    int clearStaleLocks() const;
    // Renames a chapter line, clearing stale locks in its way.
    bool renameLine(const QByteArray& from, const QByteArray& to);
    int looseObjectCount() const;

    git_repository* m_repo = nullptr;
    // A link in the repository's place, or a damaged repository that could
    // not be moved aside: not used again by this object.
    bool m_unusable = false;
};

} // namespace

GitHistoryRepo::GitHistoryRepo(QString bookFolder) : HistoryRepo(std::move(bookFolder))
{
    git_libgit2_init();
}

GitHistoryRepo::~GitHistoryRepo()
{
    close();
    git_libgit2_shutdown();
}

void GitHistoryRepo::close()
{
    if (m_repo) {
        git_repository_free(m_repo);
        m_repo = nullptr;
    }
}

bool GitHistoryRepo::ensureOpen()
{
    if (m_repo)
        return true;
    if (m_unusable)
        return false;
    const QFileInfo info(gitDir());
    // A link was not put there by the program: what it leads to is not ours
    // to write into, to pack or to move.
    if (isLink(info)) {
        qWarning().noquote() << "[history] 章节历史库的位置是一个链接，不使用它:" << gitDir();
        m_unusable = true;
        return false;
    }
    const QByteArray dir = QFile::encodeName(gitDir());
    if (info.exists()) {
        const unsigned flags = GIT_REPOSITORY_OPEN_NO_SEARCH | GIT_REPOSITORY_OPEN_BARE;
        const int opened = git_repository_open_ext(&m_repo, dir.constData(), flags, nullptr);
        if (opened == 0 && git_repository_is_bare(m_repo) == 1)
            return true;
        const bool damaged = opened != 0 ? readShowsDamage(opened) : true;
        const QString why = opened != 0 ? gitError() : QStringLiteral("not a bare repository");
        close();
        if (!damaged) {
            qWarning().noquote() << "[history] cannot open" << gitDir() << why;
            return false;
        }
        return setAside(why);
    }
    git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    options.flags = GIT_REPOSITORY_INIT_BARE | GIT_REPOSITORY_INIT_MKPATH | GIT_REPOSITORY_INIT_NO_REINIT;
    if (git_repository_init_ext(&m_repo, dir.constData(), &options) != 0) {
        qWarning().noquote() << "[history] cannot create" << gitDir() << gitError();
        m_repo = nullptr;
        return false;
    }
    return true;
}

bool GitHistoryRepo::setAside(const QString& why)
{
    close();
    const QString dir = gitDir();
    if (!QFileInfo::exists(dir)) {
        qWarning().noquote() << "[history] 章节历史库不见了，重新开始 (" + why + ")";
        return ensureOpen();
    }
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    QString aside = joinPath(bookFolder(), QStringLiteral(".zentora/history.damaged-%1.git").arg(stamp));
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = joinPath(bookFolder(), QStringLiteral(".zentora/history.damaged-%1-%2.git").arg(stamp).arg(n));
    // Only ever moved: the states in it may still be recovered by hand.
    if (!QDir().rename(dir, aside)) {
        qWarning().noquote() << "[history] 章节历史库已损坏且无法移走，本次不再记录:" << dir << why;
        m_unusable = true;
        return false;
    }
    qWarning().noquote() << "[history] 章节历史库已损坏，移到" << baseName(aside)
                         << "后重新开始 (" + why + ")";
    return ensureOpen();
}

int GitHistoryRepo::clearStaleLocks() const
{
    // Locks guard the repository's own files and its refs; objects take none.
    const QString dir = gitDir();
    QStringList candidates;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        candidates.append(f.absoluteFilePath());
    const QString refs = joinPath(dir, QStringLiteral("refs"));
    if (!isLink(QFileInfo(refs))) {
        // Links below are listed, not followed.
        QDirIterator it(refs, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            candidates.append(it.next());
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int cleared = 0;
    for (const QString& path : std::as_const(candidates)) {
        const QFileInfo lock(path);
        if (!path.endsWith(QLatin1String(".lock")) || isLink(lock))
            continue;
        if (lock.lastModified().msecsTo(now) < staleLockMs)
            continue;
        if (QFile::remove(path)) {
            qWarning().noquote() << "[history] 清除了遗留的锁文件" << relPath(normalizePath(path), bookFolder());
            ++cleared;
        }
    }
    return cleared;
}

Result<bool> GitHistoryRepo::record(const QString& rel, const QString& text, const QString& cause, qint64 timeMs)
{
    const QByteArray ref = refName(rel);
    const QByteArray data = text.toUtf8();
    const QByteArray relUtf8 = rel.toUtf8();
    const auto attempt = [&]() -> Outcome {
        if (!ensureOpen())
            return {Result<bool>::failure(QStringLiteral("no history repository")), Stop::Unavailable};
        git_oid blobId;
        if (git_odb_hash(&blobId, data.constData(), size_t(data.size()), GIT_OBJECT_BLOB) != 0)
            return {Result<bool>::failure(gitError()), Stop::Transient};
        CommitPtr parent;
        git_oid head;
        const int found = git_reference_name_to_id(&head, m_repo, ref.constData());
        if (found == 0) {
            git_commit* c = nullptr;
            if (const int rc = git_commit_lookup(&c, m_repo, &head); rc != 0)
                return readFailed(QStringLiteral("read newest state"), rc);
            parent.reset(c);
            git_tree* t = nullptr;
            if (const int rc = git_commit_tree(&t, parent.get()); rc != 0)
                return readFailed(QStringLiteral("read newest tree"), rc);
            TreePtr tree(t);
            git_tree_entry* e = nullptr;
            if (git_tree_entry_bypath(&e, tree.get(), relUtf8.constData()) == 0) {
                EntryPtr entry(e);
                if (git_oid_equal(git_tree_entry_id(entry.get()), &blobId))
                    return {Result<bool>(false), Stop::None};
            }
        } else if (found != GIT_ENOTFOUND) {
            return readFailed(QStringLiteral("read chapter line"), found);
        }
        if (const int rc =
                git_blob_create_from_buffer(&blobId, m_repo, data.constData(), size_t(data.size()));
            rc != 0)
            return writeFailed(QStringLiteral("write text"), rc);
        // The tree holds the one file at its path in the book.
        const QList<QByteArray> segments = relUtf8.split('/');
        git_oid child = blobId;
        git_filemode_t mode = GIT_FILEMODE_BLOB;
        for (qsizetype i = segments.size() - 1; i >= 0; --i) {
            git_treebuilder* b = nullptr;
            if (const int rc = git_treebuilder_new(&b, m_repo, nullptr); rc != 0)
                return writeFailed(QStringLiteral("tree"), rc);
            BuilderPtr builder(b);
            if (git_treebuilder_insert(nullptr, builder.get(), segments[i].constData(), &child, mode) != 0)
                return {Result<bool>::failure(QStringLiteral("path %1: %2").arg(rel, gitError())),
                        Stop::Transient};
            if (const int rc = git_treebuilder_write(&child, builder.get()); rc != 0)
                return writeFailed(QStringLiteral("write tree"), rc);
            mode = GIT_FILEMODE_TREE;
        }
        git_tree* t = nullptr;
        if (const int rc = git_tree_lookup(&t, m_repo, &child); rc != 0)
            return readFailed(QStringLiteral("read tree"), rc);
        TreePtr tree(t);
        git_signature* sg = nullptr;
        if (git_signature_new(&sg, "Zentora", "history@zentora.invalid", git_time_t(timeMs / 1000), 0) != 0)
            return {Result<bool>::failure(gitError()), Stop::Transient};
        SignaturePtr sig(sg);
        const QByteArray message = messageFor(cause, countWords(text), timeMs).toUtf8();
        const git_commit* parents[] = {parent.get()};
        git_oid commitId;
        if (const int rc =
                git_commit_create(&commitId, m_repo, ref.constData(), sig.get(), sig.get(), "UTF-8",
                                  message.constData(), tree.get(), parent ? 1 : 0, parents);
            rc != 0)
            return writeFailed(QStringLiteral("write state"), rc);
        return {Result<bool>(true), Stop::None};
    };
    Outcome out = attempt();
    // A few tries at most: each obstacle below is cleared once.
    for (int retries = 0; out.stop != Stop::None && retries < 3; ++retries) {
        bool again = false;
        switch (out.stop) {
        case Stop::Damaged:
            again = setAside(out.result.error());
            break;
        case Stop::Locked:
            again = clearStaleLocks() > 0;
            break;
        case Stop::LineMoved:
            // Another instance recorded on this line: this state goes on top of its.
            again = true;
            break;
        case Stop::Transient:
            // The repository was deleted while open: a new one is started.
            if (!QFileInfo(gitDir()).isDir()) {
                close();
                again = true;
            }
            break;
        case Stop::None:
        case Stop::Unavailable:
            break;
        }
        if (!again)
            break;
        out = attempt();
    }
    return out.result;
}

QList<HistoryState> GitHistoryRepo::states(const QString& rel)
{
    QList<HistoryState> list;
    if (!ensureOpen())
        return list;
    git_oid head;
    if (git_reference_name_to_id(&head, m_repo, refName(rel).constData()) != 0)
        return list;
    git_commit* c = nullptr;
    if (git_commit_lookup(&c, m_repo, &head) != 0)
        return list;
    CommitPtr commit(c);
    while (commit) {
        list.append(stateOf(commit.get()));
        git_commit* p = nullptr;
        if (git_commit_parentcount(commit.get()) == 0 || git_commit_parent(&p, commit.get(), 0) != 0)
            break;
        commit.reset(p);
    }
    return list;
}

std::optional<QString> GitHistoryRepo::text(const QString& rel, const QString& id)
{
    if (!ensureOpen())
        return std::nullopt;
    git_oid oid;
    if (git_oid_fromstr(&oid, id.toLatin1().constData()) != 0)
        return std::nullopt;
    git_commit* c = nullptr;
    if (git_commit_lookup(&c, m_repo, &oid) != 0)
        return std::nullopt;
    CommitPtr commit(c);
    git_tree* t = nullptr;
    if (git_commit_tree(&t, commit.get()) != 0)
        return std::nullopt;
    TreePtr tree(t);
    // A state recorded before the chapter was renamed holds it under its old path.
    Q_UNUSED(rel);
    const auto file = singleFile(m_repo, tree.get());
    if (!file)
        return std::nullopt;
    git_blob* b = nullptr;
    if (git_blob_lookup(&b, m_repo, &file->second) != 0)
        return std::nullopt;
    BlobPtr blob(b);
    return QString::fromUtf8(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                             qsizetype(git_blob_rawsize(blob.get())));
}

bool GitHistoryRepo::renameLine(const QByteArray& from, const QByteArray& to)
{
    for (int tries = 0; tries < 2; ++tries) {
        git_reference* old = nullptr;
        if (git_reference_lookup(&old, m_repo, from.constData()) != 0)
            return false;
        git_reference* renamed = nullptr;
        const int rc = git_reference_rename(&renamed, old, to.constData(), 0, nullptr);
        git_reference_free(old);
        if (rc == 0) {
            git_reference_free(renamed);
            return true;
        }
        if (rc != GIT_ELOCKED || clearStaleLocks() == 0)
            break;
    }
    qWarning().noquote() << "[history] move failed" << gitError();
    return false;
}

void GitHistoryRepo::moved(const QList<std::pair<QString, QString>>& rels, qint64 nowMs)
{
    if (!ensureOpen())
        return;
    const auto exists = [this](const QByteArray& ref) {
        git_oid id;
        return git_reference_name_to_id(&id, m_repo, ref.constData()) == 0;
    };
    for (const auto& [from, to] : rels) {
        const QByteArray source = refName(from);
        const QByteArray target = refName(to);
        if (source == target)
            continue;
        if (exists(target)) {
            QByteArray aside;
            for (int n = 0; aside.isEmpty() || exists(aside); ++n)
                aside = setAsideRefName(to, nowMs, n);
            // The arriving chapter must not take on another's states.
            if (!renameLine(target, aside))
                continue;
        }
        if (exists(source))
            (void)renameLine(source, target);
    }
}

int GitHistoryRepo::prune(qint64 nowMs)
{
    if (!ensureOpen())
        return 0;
    // The book is being opened: a lock left by a crash would stop its records.
    clearStaleLocks();
    QList<QByteArray> refs;
    {
        git_reference_iterator* it = nullptr;
        if (git_reference_iterator_glob_new(&it, m_repo, "refs/chapters/*") != 0)
            return 0;
        RefIterPtr iter(it);
        const char* name = nullptr;
        while (git_reference_next_name(&name, iter.get()) == 0)
            refs.append(QByteArray(name));
    }
    int dropped = 0;
    for (const QByteArray& ref : refs) {
        git_oid head;
        if (git_reference_name_to_id(&head, m_repo, ref.constData()) != 0)
            continue;
        // The chapter's line, newest first.
        std::vector<CommitPtr> line;
        QList<qint64> times;
        git_commit* c = nullptr;
        if (git_commit_lookup(&c, m_repo, &head) != 0)
            continue;
        line.push_back(CommitPtr(c));
        while (true) {
            const git_commit* last = line.back().get();
            times.append(stateOf(last).timeMs);
            git_commit* p = nullptr;
            if (git_commit_parentcount(last) == 0 || git_commit_parent(&p, last, 0) != 0)
                break;
            line.push_back(CommitPtr(p));
        }
        const QList<bool> keep = statesToKeep(times, nowMs);
        if (!keep.contains(false))
            continue;
        // Written again from the oldest kept state on, each with its own tree,
        // times and message.
        CommitPtr parent;
        bool ok = true;
        for (qsizetype i = qsizetype(line.size()) - 1; i >= 0 && ok; --i) {
            if (!keep[i]) {
                ++dropped;
                continue;
            }
            const git_commit* old = line[i].get();
            git_tree* t = nullptr;
            ok = git_commit_tree(&t, old) == 0;
            TreePtr tree(t);
            const git_commit* parents[] = {parent.get()};
            git_oid id;
            ok = ok && git_commit_create(&id, m_repo, nullptr, git_commit_author(old),
                                         git_commit_committer(old), git_commit_message_encoding(old),
                                         git_commit_message(old), tree.get(), parent ? 1 : 0, parents) == 0;
            git_commit* made = nullptr;
            ok = ok && git_commit_lookup(&made, m_repo, &id) == 0;
            parent.reset(made);
        }
        // Only over the line as it was read: a state another instance added
        // meanwhile is kept, and this line is pruned another time.
        git_reference* updated = nullptr;
        if (ok && parent &&
            git_reference_create_matching(&updated, m_repo, ref.constData(), git_commit_id(parent.get()), 1,
                                          &head, nullptr) == 0)
            git_reference_free(updated);
        else
            qWarning().noquote() << "[history] prune failed" << gitError();
    }
    if (dropped > 0 || looseObjectCount() >= repackLooseObjects) {
        if (Status packed = repack(); !packed)
            qWarning().noquote() << "[history] repack failed" << packed.error();
    }
    return dropped;
}

Status GitHistoryRepo::repack()
{
    if (!ensureOpen())
        return Status::failure(QStringLiteral("no history repository"));
    const QString objects = joinPath(gitDir(), QStringLiteral("objects"));
    const QString packs = joinPath(objects, QStringLiteral("pack"));
    // Taken before the walk: what is newer may belong to a record of another
    // instance that the walk does not see (its objects are written before its
    // line points at them), and a record takes far less than the grace.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addMSecs(-repackGraceMs);
    QString kept;
    OdbPtr packed; // the new pack alone, to tell which loose objects it holds
    git_reference_iterator* it = nullptr;
    bool anyRef = false;
    if (git_reference_iterator_glob_new(&it, m_repo, "refs/chapters/*") == 0) {
        RefIterPtr iter(it);
        const char* name = nullptr;
        anyRef = git_reference_next_name(&name, iter.get()) == 0;
    }
    if (anyRef) {
        git_packbuilder* pb = nullptr;
        if (git_packbuilder_new(&pb, m_repo) != 0)
            return Status::failure(gitError());
        PackPtr pack(pb);
        git_revwalk* w = nullptr;
        if (git_revwalk_new(&w, m_repo) != 0)
            return Status::failure(gitError());
        WalkPtr walk(w);
        if (git_revwalk_push_glob(walk.get(), "refs/chapters/*") != 0 ||
            git_packbuilder_insert_walk(pack.get(), walk.get()) != 0 ||
            git_packbuilder_write(pack.get(), QFile::encodeName(packs).constData(), 0, nullptr, nullptr) != 0)
            return Status::failure(gitError());
        kept = QStringLiteral("pack-%1").arg(QString::fromLatin1(git_packbuilder_name(pack.get())));
        const QByteArray index = QFile::encodeName(joinPath(packs, kept + QStringLiteral(".idx")));
        git_odb* odb = nullptr;
        git_odb_backend* backend = nullptr;
        if (git_odb_new(&odb) == 0) {
            packed.reset(odb);
            if (git_odb_backend_one_pack(&backend, index.constData()) != 0 ||
                git_odb_add_backend(odb, backend, 1) != 0) {
                if (backend)
                    backend->free(backend);
                packed.reset();
            }
        }
    }
    close();
    // One file at a time, links never followed nor removed.
    if (isLink(QFileInfo(objects)) || isLink(QFileInfo(packs)))
        return ensureOpen() ? Status() : Status::failure(QStringLiteral("reopen failed"));
    const auto old = [&](const QFileInfo& f) { return f.lastModified() < cutoff; };
    static const QRegularExpression looseFolder(QStringLiteral("^[0-9a-f]{2}$"));
    static const QRegularExpression looseName(QStringLiteral("^[0-9a-f]{38}$"));
    const QDir::Filters plain = QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden | QDir::System;
    for (const QFileInfo& folder : QDir(objects).entryInfoList(QDir::Dirs | plain)) {
        if (!looseFolder.match(folder.fileName()).hasMatch())
            continue;
        for (const QFileInfo& file : QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files | plain)) {
            if (!looseName.match(file.fileName()).hasMatch())
                continue;
            git_oid id;
            const QByteArray hex = (folder.fileName() + file.fileName()).toLatin1();
            const bool inPack = packed && git_oid_fromstr(&id, hex.constData()) == 0 &&
                                git_odb_exists(packed.get(), &id) == 1;
            if (inPack || old(file))
                QFile::remove(file.absoluteFilePath());
        }
        QDir(objects).rmdir(folder.fileName()); // only when emptied
    }
    packed.reset();
    // Older packs go whole once their every file is past the grace (unless
    // marked to be kept); the index first, so that no pack is ever seen
    // without it.
    QHash<QString, QList<QFileInfo>> packFiles;
    static const QRegularExpression packName(QStringLiteral("^(pack-[0-9a-f]+)\\.[a-z]+$"));
    for (const QFileInfo& file : QDir(packs).entryInfoList(QDir::Files | plain))
        if (const auto m = packName.match(file.fileName()); m.hasMatch())
            packFiles[m.captured(1)].append(file);
    for (auto p = packFiles.cbegin(); p != packFiles.cend(); ++p) {
        const auto keep = [](const QFileInfo& f) { return f.suffix() == QLatin1String("keep"); };
        if (p.key() == kept || std::any_of(p->cbegin(), p->cend(), keep) ||
            !std::all_of(p->cbegin(), p->cend(), old))
            continue;
        QList<QFileInfo> files = p.value();
        std::stable_partition(files.begin(), files.end(),
                              [](const QFileInfo& f) { return f.suffix() == QLatin1String("idx"); });
        for (const QFileInfo& file : std::as_const(files))
            QFile::remove(file.absoluteFilePath());
    }
    return ensureOpen() ? Status() : Status::failure(QStringLiteral("reopen failed"));
}

int GitHistoryRepo::looseObjectCount() const
{
    int count = 0;
    QDirIterator it(joinPath(gitDir(), QStringLiteral("objects")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.filePath().contains(QLatin1String("/pack/")))
            ++count;
    }
    return count;
}

qint64 GitHistoryRepo::sizeOnDisk() const
{
    qint64 bytes = 0;
    QDirIterator it(gitDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// The module's entry point (historyrepo.h), the one symbol it exports.
extern "C" __attribute__((visibility("default"))) HistoryRepo* zentoraOpenHistoryRepo(const QString& bookFolder)
{
    return new GitHistoryRepo(bookFolder);
}
