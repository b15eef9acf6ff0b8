// The review of a change proposal: opening it on a proposal that deleted
// 1 MB of text (a whole chapter taken out) against opening it on a
// one-paragraph change, the usual case. Opening means building the view,
// showing it and painting its first frame.

#include <QApplication>
#include <QTemporaryDir>

#include "assistant/chatmodel.h"
#include "bookgen.h"
#include "chatstores.h"
#include "ratios.h"
#include "ui/history/proposalreviewview.h"
#include "ui/shared/theme.h"

namespace {

// A book whose conversation holds one proposal turning `oldText` into `newText`.
struct ReviewBook : ChatStores
{
    QTemporaryDir dir;
    QWidget window;

    ReviewBook(const QString& oldText, const QString& newText)
    {
        const QString book = dir.path() + QStringLiteral("/长夜");
        ChatMessage m;
        m.id = QStringLiteral("a1");
        m.role = QStringLiteral("ai");
        ChangeProposal p;
        p.path = book + QStringLiteral("/第1章.md");
        p.name = QStringLiteral("第1章.md");
        p.oldText = oldText;
        p.newText = newText;
        m.proposal = p;
        Conversation c;
        c.id = QStringLiteral("s1");
        c.messages = {m};
        (void)files.writeText(book + QStringLiteral("/.zentora/chats.json"), serializeChats({c}));
        chats.loadBook(book);
        window.resize(1280, 800);
        window.show();
        QApplication::processEvents();
    }
};

void openReview(benchmark::State& state, ReviewBook& book)
{
    for (auto _ : state) {
        auto* view = new ProposalReviewView(book.chats, QStringLiteral("a1"), &book.window);
        view->show();
        // Laid out and painted, as the first frame shows it.
        benchmark::DoNotOptimize(view->grab());
        state.PauseTiming();
        delete view;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_OpenReviewParagraph(benchmark::State& state)
{
    const QString chapter = syntheticChapter(3000, 5);
    const qsizetype middle = chapter.indexOf(QLatin1Char('\n'), chapter.size() / 2);
    QString changed = chapter;
    changed.insert(middle, QStringLiteral("他停了一下，又往前走。"));
    ReviewBook book(chapter, changed);
    openReview(state, book);
}
BENCHMARK(BM_OpenReviewParagraph)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_OpenReviewDeletion1MB(benchmark::State& state)
{
    // About 1 MB in UTF-8 between a first and a last paragraph that stay.
    const QString removed = syntheticChapter(350000, 9);
    const QString kept = QStringLiteral("第一段留着。\n");
    ReviewBook book(kept + removed + QStringLiteral("\n最后一段也留着。"),
                    kept + QStringLiteral("最后一段也留着。"));
    state.counters["MB"] = double(removed.toUtf8().size()) / 1e6;
    openReview(state, book);
}
BENCHMARK(BM_OpenReviewDeletion1MB)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Theme::apply(app);
    return runWithRatios(argc, argv,
                         {{"open the review of a 1 MB deletion / of a one-paragraph change",
                           "BM_OpenReviewDeletion1MB", "BM_OpenReviewParagraph", "", 3.0}});
}
