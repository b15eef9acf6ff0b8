// The editor on long chapters, each figure against a bare widget in the same run:
// a keystroke in a 200,000-character chapter, opening a 1 MB chapter, the
// assistant's typing reveal of 40,000 against 20,000 characters, and which Qt
// text widget carries the manuscript (QTextEdit against QPlainTextEdit).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

#include "assistant/aichatstore.h"
#include "benchfiles.h"
#include "bookgen.h"
#include "keystroke.h"
#include "ratios.h"
#include "ui/editor/editorarea.h"
#include "ui/editor/revealdriver.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/uistore.h"

namespace {

constexpr int keystrokeChars = 200000;
constexpr int openChars = 500000; // 1 MB as UTF-16, about 1.5 MB as UTF-8
const QSize windowSize(760, 900);

// A book with a short chapter, the 200,000-character one and the 1 MB one, and
// the editor over it; optionally the 2,000-chapter book for the memory figure.
struct Bench
{
    explicit Bench(int generatedChapters = 0)
    {
        book = dir.path() + QStringLiteral("/长夜");
        QDir().mkpath(book);
        if (generatedChapters > 0)
            generateBook(book, generatedChapters, 40, 3000);
        write(QStringLiteral("短章.md"), QStringLiteral("短章。"));
        write(QStringLiteral("长章.md"), syntheticChapter(keystrokeChars, 7));
        write(QStringLiteral("巨章.md"), syntheticChapter(openChars, 11));
        store = std::make_unique<BookStore>(*access.files, ui);
        const Status loaded = QCoro::waitFor(store->loadWorkspace(book));
        if (!loaded.ok())
            std::fprintf(stderr, "the book did not load: %s\n", qPrintable(loaded.error()));
        chats = std::make_unique<AiChatStore>(*store, *access.files, ui);
        editor = std::make_unique<EditorArea>(*store, ui, *chats);
        editor->resize(windowSize);
        editor->show();
        QApplication::processEvents();
    }
    ~Bench()
    {
        editor.reset();
        chats.reset();
        store.reset();
    }
    void write(const QString& rel, const QString& text) const
    {
        QFile f(book + QLatin1Char('/') + rel);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    QString path(const QString& rel) const { return book + QLatin1Char('/') + rel; }

    QTemporaryDir dir;
    QString book;
    BenchFiles access{dir.path()};
    UiStore ui;
    std::unique_ptr<BookStore> store;
    std::unique_ptr<AiChatStore> chats;
    std::unique_ptr<EditorArea> editor;
};

// Made on first use; gone before the application object.
std::unique_ptr<Bench> g_bench;

Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

template <typename Edit> std::unique_ptr<Edit> bareWidget(const QString& text)
{
    auto edit = std::make_unique<Edit>();
    edit->setFont(Theme::manuscriptFont(Theme::textManuscript));
    edit->resize(windowSize);
    edit->show();
    edit->setPlainText(text);
    QApplication::processEvents();
    return edit;
}

template <typename Edit> void runBareKeystroke(benchmark::State& state)
{
    auto edit = bareWidget<Edit>(syntheticChapter(keystrokeChars, 7));
    QTextCursor c = edit->textCursor();
    c.setPosition(keystrokeChars / 2);
    edit->setTextCursor(c);
    edit->setFocus();
    bool type = true;
    for (auto _ : state) {
        keystroke(edit.get(), type);
        type = !type;
    }
}

void BM_KeystrokeEditor(benchmark::State& state)
{
    Bench& b = bench();
    b.store->openDoc(b.path(QStringLiteral("长章.md")));
    EditorSurface* surface = b.editor->surface();
    QTextCursor c = surface->textCursor();
    c.setPosition(keystrokeChars / 2);
    surface->setTextCursor(c);
    surface->setFocus();
    bool type = true;
    for (auto _ : state) {
        keystroke(surface, type);
        type = !type;
    }
    if (b.store->state().content != surface->plainText())
        state.SkipWithError("the store does not hold the surface's text");
}
BENCHMARK(BM_KeystrokeEditor)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// The same keystroke with typewriter and focus mode both off (0), both on (1),
// typewriter mode alone (2) or focus mode alone (3).
void BM_KeystrokeModes(benchmark::State& state)
{
    Bench& b = bench();
    b.store->openDoc(b.path(QStringLiteral("长章.md")));
    EditorSurface* surface = b.editor->surface();
    const auto modes = state.range(0);
    surface->setTypewriter(modes == 1 || modes == 2);
    surface->setFocusMode(modes == 1 || modes == 3);
    QTextCursor c = surface->textCursor();
    c.setPosition(keystrokeChars / 2);
    surface->setTextCursor(c);
    surface->setFocus();
    QApplication::processEvents();
    bool type = true;
    for (auto _ : state) {
        keystroke(surface, type);
        type = !type;
    }
    surface->setTypewriter(false);
    surface->setFocusMode(false);
}
BENCHMARK(BM_KeystrokeModes)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)->Repetitions(3);

void BM_KeystrokeBareTextEdit(benchmark::State& state)
{
    runBareKeystroke<QTextEdit>(state);
}
BENCHMARK(BM_KeystrokeBareTextEdit)->Unit(benchmark::kMicrosecond)->Repetitions(3);

void BM_KeystrokeBarePlainTextEdit(benchmark::State& state)
{
    runBareKeystroke<QPlainTextEdit>(state);
}
BENCHMARK(BM_KeystrokeBarePlainTextEdit)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// Whether a widget lays lines out 1.9 times the font's height apart: the
// height of a wrapped paragraph per line, against the face's line spacing.
template <typename Edit> double lineHeightFactor()
{
    auto edit = bareWidget<Edit>(QString());
    QTextCursor cursor(edit->document());
    QTextBlockFormat block;
    block.setLineHeight(190, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    cursor.insertText(syntheticChapter(2000, 3).section(QLatin1Char('\n'), 0, 0));
    QApplication::processEvents();
    const QTextBlock first = edit->document()->firstBlock();
    const QRectF box = edit->document()->documentLayout()->blockBoundingRect(first);
    const int lines = first.layout()->lineCount();
    return lines > 0 ? box.height() / lines / QFontMetricsF(edit->font()).height() : 0;
}

void BM_LineHeight(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
    state.counters["QTextEdit"] = lineHeightFactor<QTextEdit>();
    state.counters["QPlainTextEdit"] = lineHeightFactor<QPlainTextEdit>();
}
BENCHMARK(BM_LineHeight)->Iterations(1);

// Qt lays a long document out in slices on a timer, so how much of it one turn
// of the event loop sees differs from widget to widget; every opening is
// measured to the end of its layout.
void finishLayout(QTextEdit* edit)
{
    benchmark::DoNotOptimize(edit->document()->pageCount());
}

void BM_OpenChapterEditor(benchmark::State& state)
{
    Bench& b = bench();
    const QString big = b.path(QStringLiteral("巨章.md"));
    const QString small = b.path(QStringLiteral("短章.md"));
    b.store->openDoc(big); // read and cached once, as after the first open
    for (auto _ : state) {
        state.PauseTiming();
        b.store->closeAll();
        b.store->openDoc(small);
        QApplication::processEvents();
        state.ResumeTiming();
        b.store->openDoc(big);
        QApplication::processEvents();
        finishLayout(b.editor->surface());
    }
    if (b.editor->surface()->document()->characterCount() < openChars * 9 / 10)
        state.SkipWithError("the chapter did not show");
}
BENCHMARK(BM_OpenChapterEditor)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_SetTextBare(benchmark::State& state)
{
    const QString text = syntheticChapter(openChars, 11);
    auto edit = bareWidget<QTextEdit>(QString());
    for (auto _ : state) {
        state.PauseTiming();
        edit->setPlainText(QStringLiteral("短章。"));
        QApplication::processEvents();
        state.ResumeTiming();
        edit->setPlainText(text);
        QApplication::processEvents();
        finishLayout(edit.get());
    }
}
BENCHMARK(BM_SetTextBare)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The same text with the manuscript's 1.9 line height on a bare widget: a
// document filled before it is shown, the quickest way Qt offers to lay out
// every paragraph at that height (setPlainText leaves it at 1.0).
void BM_SetTextBareLineHeight(benchmark::State& state)
{
    const QString text = syntheticChapter(openChars, 11);
    auto edit = bareWidget<QTextEdit>(QString());
    for (auto _ : state) {
        state.PauseTiming();
        edit->setPlainText(QStringLiteral("短章。"));
        QApplication::processEvents();
        state.ResumeTiming();
        auto* doc = new QTextDocument(edit.get());
        doc->setUndoRedoEnabled(false);
        doc->setDefaultFont(edit->font());
        QTextCursor cursor(doc);
        QTextBlockFormat block;
        block.setLineHeight(190, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(block);
        cursor.insertText(text);
        // The widget deletes its first document itself; the later ones are ours.
        QTextDocument* old = edit->document()->parent() == edit.get() ? edit->document() : nullptr;
        edit->setDocument(doc);
        if (old)
            old->deleteLater();
        QApplication::processEvents();
        finishLayout(edit.get());
    }
}
BENCHMARK(BM_SetTextBareLineHeight)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The whole reveal of a finished write of `chars` characters, frame after frame.
void BM_Reveal(benchmark::State& state)
{
    Bench& b = bench();
    const QString doc = b.path(QStringLiteral("短章.md"));
    const QString text = syntheticChapter(int(state.range(0)), 5);
    RevealDriver* reveal = b.editor->reveal();
    for (auto _ : state) {
        state.PauseTiming();
        b.store->openDoc(doc);
        b.store->beginAiTyping(doc, text);
        b.store->markAiTypingDone();
        state.ResumeTiming();
        while (reveal->running())
            reveal->step();
    }
    if (b.editor->surface()->plainText() != b.store->state().content)
        state.SkipWithError("the reveal did not end on the document's text");
}
BENCHMARK(BM_Reveal)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Repetitions(3);

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Resident memory of this whole process with the 2,000-chapter book open and
// the 200,000-character chapter in the editor (the program's goal: 100 MB).
// Meaningful only alone (--benchmark_filter=ResidentMemory): the heap keeps
// what the other benchmarks' large documents took.
void BM_ResidentMemory(benchmark::State& state)
{
    for (auto _ : state) {
        Bench big(2000);
        big.store->openDoc(big.path(QStringLiteral("长章.md")));
        QApplication::processEvents();
        state.counters["MB"] = double(residentKb()) / 1024.0;
    }
}
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Theme::apply(app);
    const int status = runWithRatios(
        argc, argv,
        {
            {"keystroke in 200k chapter: editor / bare QTextEdit", "BM_KeystrokeEditor",
             "BM_KeystrokeBareTextEdit", "", 1.5},
            {"keystroke in 200k chapter: bare QTextEdit / bare QPlainTextEdit", "BM_KeystrokeBareTextEdit",
             "BM_KeystrokeBarePlainTextEdit", "", 0},
            {"open 1 MB chapter: editor / setPlainText on bare QTextEdit", "BM_OpenChapterEditor",
             "BM_SetTextBare", "", 1.5},
            {"open 1 MB chapter: editor / bare QTextEdit at the same line height", "BM_OpenChapterEditor",
             "BM_SetTextBareLineHeight", "", 1.5},
            {"reveal of 40,000 / reveal of 20,000 characters", "BM_Reveal/40000", "BM_Reveal/20000", "", 2.2},
            {"keystroke in 200k chapter: typewriter and focus on / both off", "BM_KeystrokeModes/1",
             "BM_KeystrokeModes/0", "", 1.3},
            {"keystroke in 200k chapter: typewriter alone / both off", "BM_KeystrokeModes/2",
             "BM_KeystrokeModes/0", "", 0},
            {"keystroke in 200k chapter: focus mode alone / both off", "BM_KeystrokeModes/3",
             "BM_KeystrokeModes/0", "", 0},
        });
    g_bench.reset();
    return status;
}
