/*
 * Builds the import dialog: a form for files, encoding, heading pattern and target folder, above a
 * tree that previews the chapters the import would make. Edits to the files or the pattern restart
 * a debounce timer. preview() then reads and splits the files on a worker thread, and a generation
 * counter discards results that a later edit has overtaken. showPlan() fills the tree from the
 * plan, and showNames() relabels it with the names the files would get in the chosen folder.
 * runImport() writes the plan on another worker thread, sharing an ImportProgress whose done count
 * a timer polls and whose cancelled flag is set by the cancel button, by closing and by the
 * destructor.
 */
#include "importdialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

#include "host/dialogs.h"
#include "ui/frame/appstores.h"
#include "ui/shared/label.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/chapterhistory.h"
#include "workspace/fileops.h"
#include "workspace/import/importsource.h"
#include "workspace/import/importtext.h"
#include "workspace/import/novelsplit.h"
#include "workspace/paths.h"

namespace {

// A pause in typing a path or a pattern before the files are read again.
constexpr int previewDelayMs = 250;
// How often the progress bar follows the writing thread.
constexpr int progressTickMs = 50;
// Joins browsed paths in the path field; files() splits on ';' and trims, so the space after it is
// dropped again.
const QString separator = QStringLiteral("; ");
// The box is wide enough for the heading pattern, and its preview list tall
// enough to read a dozen chapters.
constexpr int boxWidth = 720;
constexpr int previewHeight = 260;

QLabel* caption(const QString& text, QWidget* parent)
{
    return makeLabel(text, Theme::interfaceFont(Theme::textSm, 600, Theme::spacingWide), Theme::inkDim,
                     parent);
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    return makeLabel(text, Theme::interfaceFont(Theme::textLabel), Theme::inkText, parent);
}

// Folders of the book an import may go into, top first.
void collectFolders(const FileTree& tree, QStringList& out)
{
    // Goes depth first, listing each folder before its subfolders. It skips files, nodes marked
    // outside and names starting with a dot, which also leaves out everything beneath them.
    for (const FileNode& node : tree) {
        if (!node.isDir || node.outside || node.name.startsWith(u'.'))
            continue;
        out.append(node.rel);
        collectFolders(node.children, out);
    }
}

} // namespace

// Parented to host's top-level window; the dialog deletes itself when closed.
ImportDialog::ImportDialog(BookStore& book, ChapterHistory& history, Dialogs& dialogs, QWidget* host)
    : DialogView(host ? host->window() : nullptr, QStringLiteral("导入文稿 Import"), boxWidth), m_book(book),
      m_history(history), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("importDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    QWidget* b = box();

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    form->setColumnStretch(1, 1);

    form->addWidget(rowLabel(QStringLiteral("文件 Files"), b), 0, 0);
    m_path = new TextField(b);
    m_path->setObjectName(QStringLiteral("importPath"));
    m_path->setPlaceholderText(
        QStringLiteral("选择 .txt / .docx / .md 文件 Choose .txt, .docx or .md files"));
    form->addWidget(m_path, 0, 1);
    m_browse = new QPushButton(QStringLiteral("选择… Browse"), b);
    m_browse->setCursor(Qt::PointingHandCursor);
    form->addWidget(m_browse, 0, 2);

    form->addWidget(rowLabel(QStringLiteral("编码 Encoding"), b), 1, 0);
    auto* encodingRow = new QHBoxLayout;
    m_encoding = new QComboBox(b);
    m_encoding->setObjectName(QStringLiteral("importEncoding"));
    m_encoding->addItems(importEncodings());
    m_encoding->setMinimumWidth(140);
    encodingRow->addWidget(m_encoding);
    m_detected = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::inkDim, b);
    encodingRow->addWidget(m_detected, 1);
    form->addLayout(encodingRow, 1, 1, 1, 2);

    form->addWidget(rowLabel(QStringLiteral("章节标题规则 Headings"), b), 2, 0);
    m_pattern = new TextField(b);
    m_pattern->setObjectName(QStringLiteral("importPattern"));
    m_pattern->setFont(Theme::monospaceFont(Theme::textCaption));
    m_pattern->setText(defaultHeadingPattern());
    m_pattern->setToolTip(
        QStringLiteral("正则表达式：整行符合即为章节标题 A line that matches as a whole is a heading"));
    form->addWidget(m_pattern, 2, 1);
    m_defaultPattern = new QPushButton(QStringLiteral("恢复默认 Default"), b);
    m_defaultPattern->setCursor(Qt::PointingHandCursor);
    form->addWidget(m_defaultPattern, 2, 2);

    form->addWidget(rowLabel(QStringLiteral("导入到 Into"), b), 3, 0);
    m_folder = new QComboBox(b);
    m_folder->setObjectName(QStringLiteral("importFolder"));
    m_folder->setEditable(true);
    m_folder->setInsertPolicy(QComboBox::NoInsert);
    m_folder->lineEdit()->setPlaceholderText(QStringLiteral("作品根目录 Book folder"));
    form->addWidget(m_folder, 3, 1, 1, 2);
    content()->addLayout(form);

    auto* previewHead = new QHBoxLayout;
    previewHead->addWidget(caption(QStringLiteral("预览 PREVIEW"), b));
    m_summary = makeLabel(QString(), Theme::interfaceFont(Theme::textLabel, 600), Theme::inkText, b);
    m_summary->setObjectName(QStringLiteral("importSummary"));
    previewHead->addWidget(m_summary, 1, Qt::AlignRight);
    content()->addLayout(previewHead);

    m_chapters = new QTreeWidget(b);
    m_chapters->setObjectName(QStringLiteral("importChapters"));
    m_chapters->setColumnCount(2);
    m_chapters->setHeaderHidden(true);
    m_chapters->setRootIsDecorated(true);
    m_chapters->setUniformRowHeights(true);
    m_chapters->setSelectionMode(QAbstractItemView::NoSelection);
    m_chapters->setFocusPolicy(Qt::NoFocus);
    m_chapters->header()->setStretchLastSection(false);
    m_chapters->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_chapters->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_chapters->setMinimumHeight(previewHeight);
    content()->addWidget(m_chapters, 1);

    m_prefaceCaption =
        caption(QStringLiteral("第一个标题之前的文字，存为「前言」 TEXT BEFORE THE FIRST HEADING"), b);
    content()->addWidget(m_prefaceCaption);
    m_preface = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::inkDim, b);
    m_preface->setObjectName(QStringLiteral("importPreface"));
    m_preface->setWordWrap(true);
    content()->addWidget(m_preface);
    m_leftOut = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::stateRunning, b);
    m_leftOut->setObjectName(QStringLiteral("importLeftOut"));
    m_leftOut->setWordWrap(true);
    content()->addWidget(m_leftOut);
    m_error = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::stateFailed, b);
    m_error->setObjectName(QStringLiteral("importError"));
    m_error->setWordWrap(true);
    content()->addWidget(m_error);

    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    m_progress = new QProgressBar(b);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    progressRow->addWidget(m_progress, 1);
    m_progressText = makeLabel(QString(), Theme::interfaceFont(Theme::textCaption), Theme::inkDim, b);
    progressRow->addWidget(m_progressText);
    content()->addLayout(progressRow);

    m_cancel = cancelButton();
    m_cancel->setText(QStringLiteral("取消 Cancel"));
    m_import = okButton();
    m_import->setText(QStringLiteral("导入 Import"));

    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(previewDelayMs);
    connect(m_previewTimer, &QTimer::timeout, this, [this] { preview(); });
    connect(m_path, &QLineEdit::textChanged, this, [this] {
        // Another file is read in the encoding detected for it.
        m_chosenEncoding.clear();
        schedulePreview();
    });
    connect(m_pattern, &QLineEdit::textChanged, this, &ImportDialog::schedulePreview);
    // activated fires only on the user's own choice, so the encoding that showPlan sets from a
    // plan is never taken as chosen.
    connect(m_encoding, &QComboBox::activated, this, [this] {
        m_chosenEncoding = m_encoding->currentText();
        schedulePreview();
    });
    connect(m_defaultPattern, &QPushButton::clicked, this,
            [this] { m_pattern->setText(defaultHeadingPattern()); });
    connect(m_browse, &QPushButton::clicked, this, [this] { browse(); });
    // The folder box is editable, so each keystroke in it relabels the preview without reading the
    // files again.
    connect(m_folder, &QComboBox::currentTextChanged, this, &ImportDialog::showNames);

    // Folders are filled before showPlan, so showNames resolves the folder that is already
    // selected.
    fillFolders();
    showPlan();
    present();
}

// The job is shared with the worker's lambda, so the flag outlives the dialog and the worker still
// sees it.
ImportDialog::~ImportDialog()
{
    // A running import stops and removes what it wrote.
    if (m_job)
        m_job->cancelled = true;
}

QStringList ImportDialog::files() const
{
    QStringList out;
    // Empty and blank parts are dropped, so "a.txt; ;b.md;" gives a.txt and b.md.
    for (const QString& part : m_path->text().split(u';', Qt::SkipEmptyParts))
        if (const QString path = part.trimmed(); !path.isEmpty())
            out.append(path);
    return out;
}

void ImportDialog::fillFolders()
{
    // The empty first entry stands for the book's root folder.
    QStringList folders{QString()};
    collectFolders(m_book.state().tree, folders);
    m_folder->addItems(folders);
    // The folder of the chapter being edited is the likeliest place.
    const QString active = m_book.state().activeDoc;
    const QString activeFolder =
        active.isEmpty() ? QString() : relPath(parentPath(active), m_book.state().workspacePath);
    const int index = m_folder->findText(activeFolder);
    // With no open chapter, or one in a folder that is not listed, the root is selected.
    m_folder->setCurrentIndex(index < 0 ? 0 : index);
}

void ImportDialog::schedulePreview()
{
    ++m_generation; // whatever is being read now is out of date
    // Restarting the single-shot timer delays the read until typing pauses for 250 ms; while the
    // timer runs, updateButtons keeps Import disabled.
    m_previewTimer->start();
    updateButtons();
}

QCoro::Task<> ImportDialog::browse()
{
    QPointer<ImportDialog> self(this);
    const QStringList chosen = co_await m_dialogs.pickFiles(
        QStringLiteral("导入文稿 Import"),
        QStringLiteral("文稿 Manuscripts (*.txt *.docx *.md *.markdown);;所有文件 All files (*)"));
    // The dialog may be closed while the picker is open, and a cancelled picker returns an empty
    // list.
    if (!self || chosen.isEmpty())
        co_return;
    m_path->setText(chosen.join(separator));
}

QCoro::Task<> ImportDialog::preview()
{
    // Stopping the timer first means updateButtons no longer treats a preview as waiting.
    m_previewTimer->stop();
    // This read's generation; any later schedulePreview or preview raises the counter and makes
    // this result stale.
    const quint64 generation = ++m_generation;
    const QStringList paths = files();
    QString patternError;
    // Called only for its error output, so a bad pattern is rejected before any file is read.
    headingExpression(m_pattern->text(), &patternError);
    if (paths.isEmpty() || !patternError.isEmpty()) {
        m_plan.reset();
        showPlan();
        if (!patternError.isEmpty())
            showError(QStringLiteral("章节标题规则有误 Invalid heading pattern: ") + patternError);
        Q_EMIT previewSettled();
        co_return;
    }
    const ImportOptions options{m_chosenEncoding, m_pattern->text()};
    const FileService& service = m_book.files().service();
    QPointer<ImportDialog> self(this);
    // Counts reads in flight, stale ones included, so Import stays off until every worker has
    // returned.
    ++m_reading;
    updateButtons();
    // A novel of several megabytes is read and split away from the interface.
    QFuture<Result<ImportPlan>> reading =
        QtConcurrent::run([&service, paths, options] { return planImport(service, paths, options); });
    // Paths and options were copied into the worker's lambda, while service is captured by
    // reference.
    const Result<ImportPlan> plan = co_await reading;
    if (!self)
        co_return;
    --m_reading;
    // A stale result is dropped without touching the plan, and previewSettled is not emitted for
    // it.
    if (generation != m_generation) {
        updateButtons();
        co_return;
    }
    if (plan.ok())
        m_plan = plan.value();
    else
        m_plan.reset();
    showPlan();
    // A read that succeeds but yields no files is still reported to the author as an error.
    if (!plan.ok())
        showError(plan.error());
    else if (plan.value().files.isEmpty())
        showError(QStringLiteral("没有可导入的内容 Nothing to import"));
    Q_EMIT previewSettled();
}

void ImportDialog::showPlan()
{
    // Everything is reset first, so without a plan the dialog shows an empty preview.
    m_error->clear();
    m_error->hide();
    m_chapters->clear();
    const bool hasPlan = m_plan.has_value();
    m_summary->setText(QString());
    m_preface->clear();
    m_preface->setVisible(false);
    m_prefaceCaption->setVisible(false);
    m_leftOut->setVisible(false);

    // The encoding read, and whether the author chose it.
    const bool textFiles = hasPlan && !m_plan->encoding.isEmpty();
    // Only a Word document has no encoding to choose.
    const QStringList chosen = files();
    // The encoding box stays enabled when the plan has an encoding or any chosen file is not a
    // Word document; only Word files alone disable it.
    m_encoding->setEnabled(textFiles || std::any_of(chosen.cbegin(), chosen.cend(), [](const QString& p) {
                               return importKindOf(p) != ImportKind::Word;
                           }));
    if (textFiles) {
        // The box's signals are blocked while its list and current text are set from the plan.
        const QSignalBlocker blocker(m_encoding);
        // An encoding missing from the list is added so the box can show it.
        if (m_encoding->findText(m_plan->encoding) < 0)
            m_encoding->addItem(m_plan->encoding);
        m_encoding->setCurrentText(m_plan->encoding);
        m_detected->setText(m_chosenEncoding.isEmpty() ? QStringLiteral("自动检测 Detected")
                                                       : QStringLiteral("已手动选择 Chosen"));
    } else {
        m_detected->clear();
    }

    m_fileItems.clear();
    m_folderItems.clear();
    if (hasPlan) {
        const ImportPlan& plan = *m_plan;
        qint64 words = 0;
        QHash<QString, QTreeWidgetItem*>& folders = m_folderItems;
        for (const ImportFile& file : plan.files) {
            words += file.words;
            QTreeWidgetItem* parent = nullptr;
            if (!file.folder.isEmpty()) {
                // Folder items are made at the top level the first time a folder is used, so files
                // that share a folder gather under one item; files with no folder stay at the top
                // level.
                parent = folders.value(file.folder);
                if (!parent) {
                    parent = new QTreeWidgetItem(m_chapters, {file.folder});
                    parent->setExpanded(true);
                    folders.insert(file.folder, parent);
                }
            }
            const QStringList columns{file.title, NumberFormat::grouped(file.words) + QStringLiteral(" 字")};
            auto* item =
                parent ? new QTreeWidgetItem(parent, columns) : new QTreeWidgetItem(m_chapters, columns);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            if (file.preface)
                item->setForeground(0, Theme::inkDim);
            // m_fileItems follows the order of plan.files, so showNames can pair item i with file
            // i.
            m_fileItems.append(item);
        }
        for (QTreeWidgetItem* folder : std::as_const(folders))
            folder->setExpanded(true);
        // The chapter count comes from the plan, while words is summed here over its files; the
        // volume count is the number of distinct folders.
        QString summary = QStringLiteral("%1 章 chapters · %2 字")
                              .arg(NumberFormat::grouped(plan.chapterCount()), NumberFormat::grouped(words));
        if (!folders.isEmpty())
            summary += QStringLiteral(" · %1 卷 volumes").arg(folders.size());
        m_summary->setText(summary);
        if (!plan.preface.isEmpty()) {
            QStringList lines = plan.preface.split(u'\n');
            // Only the first prefaceLines lines are shown, followed by a line with … when more
            // lines exist.
            const bool more = lines.size() > prefaceLines;
            lines = lines.mid(0, prefaceLines);
            m_preface->setText(lines.join(u'\n') + (more ? QStringLiteral("\n…") : QString()));
            m_preface->setVisible(true);
            m_prefaceCaption->setVisible(true);
        }
        if (!plan.leftOut.isEmpty()) {
            m_leftOut->setText(QStringLiteral("未导入 Left out: ") + plan.leftOut.join(QStringLiteral("、")));
            m_leftOut->setVisible(true);
        }
    }
    showNames();
}

void ImportDialog::showNames()
{
    // The names come from the writer's own naming against the folder as it is
    // now, so a chapter whose name is taken shows as "第一章 (2)".
    const QString book = m_book.state().workspacePath;
    if (book.isEmpty()) {
        updateButtons();
        return;
    }
    const Result<QString> target = importTarget(book, m_folder->currentText());
    // The previous target error is kept so it can be cleared once the target resolves. It is
    // cleared only if the error label still shows that error and not a later, different one.
    const QString wasError = m_targetError;
    m_targetError = target ? QString() : target.error();
    if (!m_targetError.isEmpty())
        showError(m_targetError);
    else if (!wasError.isEmpty() && m_error->text() == wasError)
        showError(QString());
    // The size check guards the pairing of items and files by index; without a plan nothing is
    // relabelled.
    if (m_plan && m_fileItems.size() == m_plan->files.size()) {
        const QStringList paths =
            target ? importPaths(m_book.files(), target.value(), *m_plan) : QStringList();
        for (qsizetype i = 0; i < m_fileItems.size(); ++i) {
            const ImportFile& file = m_plan->files[i];
            // With no target, items go back to the titles and folder names from the plan.
            if (paths.isEmpty()) {
                m_fileItems[i]->setText(0, file.title);
                if (QTreeWidgetItem* folder = m_folderItems.value(file.folder))
                    folder->setText(0, file.folder);
                continue;
            }
            QString name = baseName(paths[i]);
            // Drops the three characters of ".md", so a path ending in 第一章 (2).md shows as 第一章
            // (2).
            name.chop(int(qstrlen(".md")));
            m_fileItems[i]->setText(0, name);
            // A folder item takes the name of the directory its file would land in, which can
            // differ from the plan's folder name.
            if (QTreeWidgetItem* folder = m_folderItems.value(file.folder))
                folder->setText(0, baseName(parentPath(paths[i])));
        }
    }
    updateButtons();
}

void ImportDialog::showError(const QString& error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    // Showing or hiding the error label changes the box's height.
    relayout();
}

void ImportDialog::confirm()
{
    runImport();
}

void ImportDialog::cancel()
{
    cancelOrClose();
}

void ImportDialog::updateButtons()
{
    const bool importing = isImporting();
    // Up to date means no preview is waiting on the timer and no read is in flight.
    const bool upToDate = !m_previewTimer->isActive() && m_reading == 0;
    // Import needs a current plan with files and a folder that resolves.
    m_import->setEnabled(!importing && upToDate && m_plan && !m_plan->files.isEmpty() &&
                         m_targetError.isEmpty());
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_path, m_browse, m_pattern, m_defaultPattern, m_folder})
        w->setEnabled(!importing);
    // The encoding box is only switched off here; showPlan decides when it is on.
    if (importing)
        m_encoding->setEnabled(false);
    m_progress->setVisible(importing);
    m_progressText->setVisible(importing);
    relayout();
    // While the import writes, the button stops it and the dialog stays to say so.
    m_cancel->setText(importing ? QStringLiteral("取消导入 Cancel") : QStringLiteral("取消 Cancel"));
}

void ImportDialog::cancelOrClose()
{
    // While writing, cancelling only raises the flag and disables the button; runImport resumes
    // once the worker stops and reports the cancellation.
    if (m_job) {
        m_job->cancelled = true;
        m_cancel->setEnabled(false);
        return;
    }
    close();
}

QCoro::Task<> ImportDialog::runImport()
{
    // Nothing happens without a plan to write or while an import is already running.
    if (!m_plan || m_plan->files.isEmpty() || isImporting())
        co_return;
    const QString book = m_book.state().workspacePath;
    if (book.isEmpty())
        co_return;
    // The target is resolved again from the folder box as it is now.
    const Result<QString> target = importTarget(book, m_folder->currentText());
    if (!target) {
        showError(target.error());
        co_return;
    }
    showError(QString());
    // The plan is copied for the worker, so later previews cannot change what it writes.
    const ImportPlan plan = *m_plan;
    auto job = std::make_shared<ImportProgress>();
    m_job = job;
    const int total = int(plan.files.size());
    m_progress->setRange(0, total);
    m_progress->setValue(0);
    // done is read atomically from the worker's progress; 7 of 20 files written shows 7 / 20.
    const auto tick = [this, job, total] {
        const int done = job->done.load();
        m_progress->setValue(done);
        m_progressText->setText(QStringLiteral("%1 / %2").arg(done).arg(total));
    };
    // Called once before the timer's first tick, so the bar starts at 0 / total.
    tick();
    auto* ticker = new QTimer(this);
    connect(ticker, &QTimer::timeout, this, tick);
    ticker->start(progressTickMs);
    updateButtons();

    const FileOps& files = m_book.files();
    const QString into = target.value();
    QPointer<ImportDialog> self(this);
    QFuture<ImportResult> writing =
        QtConcurrent::run([&files, into, plan, job] { return writeImport(files, into, plan, job.get()); });
    const ImportResult result = co_await writing;
    if (!self)
        co_return;
    ticker->deleteLater();
    // The job is dropped and the cancel button is re-enabled, since cancelOrClose disabled it.
    m_job.reset();
    m_cancel->setEnabled(true);
    updateButtons();
    // A failed write is reported as nothing written, and the dialog stays open.
    if (!result.status) {
        showError(QStringLiteral("导入失败，未写入任何文件 Import failed, nothing was written: ") +
                  result.status.error());
        Q_EMIT importFinished(false);
        co_return;
    }
    if (result.cancelled) {
        showError(QStringLiteral("已取消，未写入任何文件 Cancelled, nothing was written"));
        Q_EMIT importFinished(false);
        // Closing was asked for during the write; the job is now cleared, so closeEvent lets the
        // close through.
        if (m_closeWhenDone)
            close();
        co_return;
    }
    m_written = result.written;
    // History, folder expansion and refresh apply only if the same book is still open as when the
    // write began.
    if (m_book.state().workspacePath == book) {
        recordImport(m_history, result, plan);
        // The explorer shows the new files with their folders open.
        const QString rel = relPath(into, book);
        // into equal to book is the root folder, which has nothing to expand.
        if (into != book)
            m_book.setExpanded(rel, true);
        for (const QString& folder : result.createdFolders)
            m_book.setExpanded(relPath(folder, book), true);
        // The store is refreshed before closing, and the dialog may be gone by the time it
        // returns.
        co_await m_book.refresh();
        if (!self)
            co_return;
    }
    Q_EMIT importFinished(true);
    close();
}

void ImportDialog::closeEvent(QCloseEvent* event)
{
    // Closing while the import writes cancels it; the dialog closes once what
    // was written is removed.
    if (m_job) {
        m_job->cancelled = true;
        m_closeWhenDone = true;
        // The close is ignored, and runImport closes the dialog once a cancelled write has
        // returned.
        event->ignore();
        return;
    }
    DialogView::closeEvent(event);
}

ImportDialog* openImportDialog(const AppStores& stores, QWidget* host)
{
    // The dialog deletes itself on close, so the returned pointer is valid only while it is open.
    return new ImportDialog(stores.book, stores.history, stores.dialogs, host);
}
