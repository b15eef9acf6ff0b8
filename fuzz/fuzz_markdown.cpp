// Renders arbitrary replies in the assistant panel's Markdown view: streamed
// into the view in pieces chosen by the input, and shown whole, which must
// show the same text; and rendered on a thread with a 1 MiB stack, the least
// the program's own thread may have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QTextDocument>
#include <QThread>

#include "ui/assistant/markdownrender.h"
#include "ui/assistant/markdownview.h"

namespace {

// Documents without widgets, for the renderer on its own thread.
struct Documents : MarkdownSink
{
    std::vector<std::unique_ptr<QTextDocument>> documents;
    bool fresh = true;
    Target part(MarkdownPart) override
    {
        documents.push_back(std::make_unique<QTextDocument>());
        setUpMarkdownDocument(documents.back().get());
        fresh = true;
        return {documents.back().get(), &fresh};
    }
};

// A thread with the least stack the program's own thread may have, kept for
// every input: a new thread would load the fonts again.
QObject* smallStack = nullptr;

QString shownText(const MarkdownView& view)
{
    // Where documents split differs between a stream and a whole reply.
    return view.plainText().remove(u'\n');
}

} // namespace

// The system's font configuration keeps what it loads for good.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_markdown";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    auto* thread = new QThread;
    thread->setStackSize(1024 * 1024);
    thread->start();
    smallStack = new QObject;
    smallStack->moveToThread(thread);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QMetaObject::invokeMethod(
        smallStack,
        [&text] {
            Documents documents;
            ParsedMarkdown(text).write(documents);
        },
        Qt::BlockingQueuedConnection);

    // The first byte sets the piece length, so piece ends land everywhere;
    // at most about forty pieces.
    const qsizetype step = std::max<qsizetype>(1 + data[0] % 64, text.size() / 40);
    MarkdownView streamed(nullptr);
    for (qsizetype n = step; n < text.size() + step; n += step)
        streamed.setText(text.left(n));
    streamed.finishRendering(); // a first piece of finished blocks may wait in pages too
    MarkdownView whole(nullptr);
    whole.setText(text);
    whole.finishRendering();
    if (shownText(streamed) != shownText(whole))
        std::abort();
    return 0;
}
