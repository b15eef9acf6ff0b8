#include "bookstore.h"

#include <algorithm>

#include "paths.h"
#include "uistore.h"

// The store's state, cache and clock; its actions live in bookstoretree.cpp
// (the book folder and tree), bookstoredocs.cpp (documents and tabs),
// bookstoresave.cpp (saving), bookstoretrash.cpp (marks, target and trash)
// and bookstoreview.cpp (view state).

namespace {

constexpr int autoSaveDelayMs = 800;
constexpr int persistDelayMs = 500;

} // namespace

BookStore::BookStore(const FileOps& files, UiStore& ui, QObject* parent)
    : QObject(parent), m_files(files), m_ui(ui), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(autoSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &BookStore::onAutoSave);
    m_persistTimer.setSingleShot(true);
    m_persistTimer.setInterval(persistDelayMs);
    connect(&m_persistTimer, &QTimer::timeout, this, &BookStore::persistNow);
    m_state.today = todayKey();
}

BookStore::~BookStore()
{
    // A scan still running reads the book through m_files; let it finish.
    for (auto& scan : m_scans)
        scan.waitForFinished();
}

QString BookStore::cachedText(const QString& path) const
{
    return m_cache.value(normalizePath(path)).text;
}

bool BookStore::isCached(const QString& path) const
{
    return m_cache.contains(normalizePath(path));
}

bool BookStore::isInBook(const QString& path) const
{
    return isRealPathInBook(m_state.workspacePath, path);
}

double BookStore::progressPercent() const
{
    if (m_state.targetWords <= 0)
        return 0;
    return std::min(100.0, double(m_state.totalWords) / double(m_state.targetWords) * 100.0);
}

QString BookStore::todayKey() const
{
    return m_clock().toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

void BookStore::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QCoro::Task<> BookStore::notice(QString title, QString message)
{
    // Arguments are built outside the co_await expression: GCC 12 mishandles
    // temporaries that live across a suspension.
    ConfirmOptions options;
    options.title = title;
    options.message = message;
    options.okText = QStringLiteral("知道了 OK");
    co_await m_ui.confirm(options);
}

void BookStore::cacheText(const QString& path, const QString& text, LineEnding ending)
{
    // The program writes UTF-8 only.
    m_cache.insert(path, {text, countWords(text), TextForm::Utf8, QString(), ending});
    ++m_cacheRevision;
}

void BookStore::cacheDocument(const QString& path, DecodedText doc)
{
    const qsizetype words = countWords(doc.text);
    m_cache.insert(path, {std::move(doc.text), words, doc.form, std::move(doc.encoding), doc.lineEnding});
    ++m_cacheRevision;
}

void BookStore::setContent(const QString& text)
{
    m_state.content = text;
    m_state.contentWords = countWords(text);
}
