#include "historyrepo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <git2.h>

#include <memory>
#include <vector>

#include "historyprune.h"
#include "paths.h"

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

// One step of a record, and whether its failure means the repository is damaged.
struct Outcome
{
    Result<bool> result;
    bool damaged = false;
};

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

Outcome damagedBy(const QString& what)
{
    return {Result<bool>::failure(what + QStringLiteral(": ") + gitError()), true};
}

} // namespace

HistoryRepo::HistoryRepo(QString bookFolder) : m_book(std::move(bookFolder))
{
    git_libgit2_init();
}

HistoryRepo::~HistoryRepo()
{
    close();
    git_libgit2_shutdown();
}

QString HistoryRepo::gitDir() const
{
    return joinPath(m_book, QStringLiteral(".zentora/history.git"));
}

void HistoryRepo::close()
{
    if (m_repo) {
        git_repository_free(m_repo);
        m_repo = nullptr;
    }
}

bool HistoryRepo::ensureOpen()
{
    if (m_repo)
        return true;
    const QByteArray dir = QFile::encodeName(gitDir());
    if (QFileInfo::exists(gitDir())) {
        const unsigned flags = GIT_REPOSITORY_OPEN_NO_SEARCH | GIT_REPOSITORY_OPEN_BARE;
        if (git_repository_open_ext(&m_repo, dir.constData(), flags, nullptr) == 0 &&
            git_repository_is_bare(m_repo) == 1)
            return true;
        const QString why = gitError();
        close();
        startAfresh(why);
        return m_repo != nullptr;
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

void HistoryRepo::startAfresh(const QString& why)
{
    close();
    const QString dir = gitDir();
    if (QFileInfo::exists(dir)) {
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        QString aside = joinPath(m_book, QStringLiteral(".zentora/history.damaged-%1.git").arg(stamp));
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = joinPath(m_book, QStringLiteral(".zentora/history.damaged-%1-%2.git").arg(stamp).arg(n));
        if (QDir().rename(dir, aside)) {
            qWarning().noquote() << "[history] 章节历史库已损坏，移到" << baseName(aside)
                                 << "后重新开始 (" + why + ")";
        } else {
            // Writing must go on: the history that cannot be kept is given up.
            QDir(dir).removeRecursively();
            if (QFileInfo::exists(dir) && !QFile::remove(dir)) {
                qWarning().noquote() << "[history] 章节历史库已损坏且无法移走:" << dir << why;
                return;
            }
            qWarning().noquote() << "[history] 章节历史库已损坏，无法移走，已删除后重新开始 (" + why + ")";
        }
    } else {
        qWarning().noquote() << "[history] 章节历史库不见了，重新开始 (" + why + ")";
    }
    (void)ensureOpen();
}

Result<bool> HistoryRepo::record(const QString& rel, const QString& text, const QString& cause, qint64 timeMs)
{
    const QByteArray ref = refName(rel);
    const QByteArray data = text.toUtf8();
    const QByteArray relUtf8 = rel.toUtf8();
    const auto attempt = [&]() -> Outcome {
        if (!ensureOpen())
            return {Result<bool>::failure(QStringLiteral("no history repository")), false};
        git_oid blobId;
        if (git_odb_hash(&blobId, data.constData(), size_t(data.size()), GIT_OBJECT_BLOB) != 0)
            return damagedBy(QStringLiteral("hash"));
        CommitPtr parent;
        git_oid head;
        const int found = git_reference_name_to_id(&head, m_repo, ref.constData());
        if (found == 0) {
            git_commit* c = nullptr;
            if (git_commit_lookup(&c, m_repo, &head) != 0)
                return damagedBy(QStringLiteral("read newest state"));
            parent.reset(c);
            git_tree* t = nullptr;
            if (git_commit_tree(&t, parent.get()) != 0)
                return damagedBy(QStringLiteral("read newest tree"));
            TreePtr tree(t);
            git_tree_entry* e = nullptr;
            if (git_tree_entry_bypath(&e, tree.get(), relUtf8.constData()) == 0) {
                EntryPtr entry(e);
                if (git_oid_equal(git_tree_entry_id(entry.get()), &blobId))
                    return {Result<bool>(false), false};
            }
        } else if (found != GIT_ENOTFOUND) {
            return damagedBy(QStringLiteral("read chapter line"));
        }
        if (git_blob_create_from_buffer(&blobId, m_repo, data.constData(), size_t(data.size())) != 0)
            return damagedBy(QStringLiteral("write text"));
        // The tree holds the one file at its path in the book.
        const QList<QByteArray> segments = relUtf8.split('/');
        git_oid child = blobId;
        git_filemode_t mode = GIT_FILEMODE_BLOB;
        for (qsizetype i = segments.size() - 1; i >= 0; --i) {
            git_treebuilder* b = nullptr;
            if (git_treebuilder_new(&b, m_repo, nullptr) != 0)
                return damagedBy(QStringLiteral("tree"));
            BuilderPtr builder(b);
            if (git_treebuilder_insert(nullptr, builder.get(), segments[i].constData(), &child, mode) != 0)
                return {Result<bool>::failure(QStringLiteral("path %1: %2").arg(rel, gitError())), false};
            if (git_treebuilder_write(&child, builder.get()) != 0)
                return damagedBy(QStringLiteral("write tree"));
            mode = GIT_FILEMODE_TREE;
        }
        git_tree* t = nullptr;
        if (git_tree_lookup(&t, m_repo, &child) != 0)
            return damagedBy(QStringLiteral("read tree"));
        TreePtr tree(t);
        git_signature* sg = nullptr;
        if (git_signature_new(&sg, "Zentora", "history@zentora.invalid", git_time_t(timeMs / 1000), 0) != 0)
            return {Result<bool>::failure(gitError()), false};
        SignaturePtr sig(sg);
        const QByteArray message = messageFor(cause, countWords(text), timeMs).toUtf8();
        const git_commit* parents[] = {parent.get()};
        git_oid commitId;
        if (git_commit_create(&commitId, m_repo, ref.constData(), sig.get(), sig.get(), "UTF-8",
                              message.constData(), tree.get(), parent ? 1 : 0, parents) != 0)
            return damagedBy(QStringLiteral("write state"));
        return {Result<bool>(true), false};
    };
    Outcome out = attempt();
    if (out.damaged) {
        startAfresh(out.result.error());
        out = attempt();
    }
    return out.result;
}

QList<HistoryState> HistoryRepo::states(const QString& rel)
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

std::optional<QString> HistoryRepo::text(const QString& rel, const QString& id)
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

void HistoryRepo::moved(const QList<std::pair<QString, QString>>& rels)
{
    if (!ensureOpen())
        return;
    for (const auto& [from, to] : rels) {
        const QByteArray target = refName(to);
        git_oid taken;
        if (git_reference_name_to_id(&taken, m_repo, target.constData()) == 0)
            continue;
        git_reference* old = nullptr;
        if (git_reference_lookup(&old, m_repo, refName(from).constData()) != 0)
            continue;
        git_reference* renamed = nullptr;
        if (git_reference_rename(&renamed, old, target.constData(), 0, nullptr) == 0)
            git_reference_free(renamed);
        git_reference_free(old);
    }
}

int HistoryRepo::prune(qint64 nowMs)
{
    if (!ensureOpen())
        return 0;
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
        git_reference* updated = nullptr;
        if (ok && parent &&
            git_reference_create(&updated, m_repo, ref.constData(), git_commit_id(parent.get()), 1,
                                 nullptr) == 0)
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

Status HistoryRepo::repack()
{
    if (!ensureOpen())
        return Status::failure(QStringLiteral("no history repository"));
    const QString objects = joinPath(gitDir(), QStringLiteral("objects"));
    const QString packs = joinPath(objects, QStringLiteral("pack"));
    QString kept;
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
    }
    // Everything reachable is in the new pack: the rest goes.
    close();
    static const QRegularExpression looseFolder(QStringLiteral("^[0-9a-f]{2}$"));
    for (const QFileInfo& entry : QDir(objects).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (looseFolder.match(entry.fileName()).hasMatch())
            QDir(entry.absoluteFilePath()).removeRecursively();
    for (const QFileInfo& entry : QDir(packs).entryInfoList(QDir::Files))
        if (kept.isEmpty() || entry.completeBaseName() != kept)
            QFile::remove(entry.absoluteFilePath());
    return ensureOpen() ? Status() : Status::failure(QStringLiteral("reopen failed"));
}

int HistoryRepo::looseObjectCount() const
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

qint64 HistoryRepo::sizeOnDisk() const
{
    qint64 bytes = 0;
    QDirIterator it(gitDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}
