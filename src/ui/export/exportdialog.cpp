/*
 * Builds the export dialog and runs an export off the GUI thread. The constructor lays out the
 * scope radio buttons, a checkable chapter list in reading order, format options whose rows are
 * shown per format, and the destination field. fillChapters, applyScope and formatChanged then set
 * the starting state. Confirming goes through start, which validates the input and may ask before
 * replacing a file, and then through run, which copies the settings into an ExportRequest and
 * hands it to QtConcurrent together with a Shared block of atomics. Two timers read that block and
 * reveal the progress bar late. When the future finishes, done re-enables the widgets, reports the
 * result and emits finished.
 */
#include "ui/export/exportdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "host/dialogs.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"
#include "workspace/export/storeexport.h"
#include "workspace/uistore.h"

namespace {

constexpr int boxWidth = 560;
// Progress is shown only for work that takes longer than this.
constexpr int progressDelayMs = 500;
constexpr int pollMs = 50;
// Each list item stores its rel path under this role, because the visible label is reformatted and
// is not used to get back to the path.
constexpr int relRole = Qt::UserRole;

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::interfaceFont(Theme::textLabel, 600));
    Theme::setTextColor(label, Theme::inkText);
    return label;
}

// Example: "part1/ch2.md" becomes "part1 / ch2"; ".MD" is also dropped, because the match ignores
// case.
QString chapterLabel(const QString& rel)
{
    QString label = rel;
    if (label.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        label.chop(3);
    return label.replace(QLatin1Char('/'), QStringLiteral(" / "));
}

QString formatName(ExportFormat f)
{
    return exportFormatSuffix(f);
}

} // namespace

ExportDialog::ExportDialog(BookStore& book, UiStore& ui, Dialogs& dialogs, const QString& format,
                           QWidget* window)
    : DialogView(window, QStringLiteral("导出 Export"), boxWidth), m_book(book), m_ui(ui), m_dialogs(dialogs),
      m_job(std::make_shared<Shared>())
{
    setObjectName(QStringLiteral("exportDialog"));
    QWidget* b = box();
    QVBoxLayout* column = content();

    // What: the whole book, one volume, or chosen chapters.
    column->addWidget(sectionLabel(QStringLiteral("范围 What"), b));
    auto* scopeRow = new QHBoxLayout;
    m_wholeBook = new QRadioButton(QStringLiteral("全书 Whole book"), b);
    m_oneVolume = new QRadioButton(QStringLiteral("一卷 Volume"), b);
    m_chosen = new QRadioButton(QStringLiteral("选定章节 Chosen"), b);
    m_volume = new QComboBox(b);
    m_volume->setObjectName(QStringLiteral("volumeChoice"));
    // The three radio buttons share one exclusive group, so checking one unchecks the others.
    m_scope = new QButtonGroup(this);
    for (QRadioButton* b : {m_wholeBook, m_oneVolume, m_chosen}) {
        m_scope->addButton(b);
        scopeRow->addWidget(b);
    }
    // Position 2 places the volume combo right after the "Volume" radio button and before
    // "Chosen".
    scopeRow->insertWidget(2, m_volume);
    scopeRow->addStretch(1);
    column->addLayout(scopeRow);

    auto* listRow = new QHBoxLayout;
    m_list = new QListWidget(b);
    m_list->setObjectName(QStringLiteral("chapterList"));
    m_list->setMinimumHeight(200);
    listRow->addWidget(m_list, 1);
    auto* moves = new QVBoxLayout;
    m_up = new QPushButton(QStringLiteral("上移 Up"), b);
    m_down = new QPushButton(QStringLiteral("下移 Down"), b);
    for (QPushButton* b : {m_up, m_down}) {
        b->setFont(Theme::interfaceFont(Theme::textLabel));
        moves->addWidget(b);
    }
    moves->addStretch(1);
    listRow->addLayout(moves);
    column->addLayout(listRow);

    // Format and its options.
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(sectionLabel(QStringLiteral("格式 Format"), b));
    m_format = new QComboBox(b);
    m_format->setObjectName(QStringLiteral("formatChoice"));
    // Each item's data holds the ExportFormat as an int, which format() reads back.
    m_format->addItem(QStringLiteral("TXT 纯文本"), int(ExportFormat::Txt));
    m_format->addItem(QStringLiteral("EPUB 电子书"), int(ExportFormat::Epub));
    m_format->addItem(QStringLiteral("DOCX 文档"), int(ExportFormat::Docx));
    m_format->addItem(QStringLiteral("Markdown 单文件"), int(ExportFormat::Markdown));
    m_format->addItem(QStringLiteral("源文件 .zip（Markdown）"), int(ExportFormat::SourceArchive));
    formatRow->addWidget(m_format, 1);
    column->addLayout(formatRow);

    m_txtOptions = new QWidget(b);
    auto* txt = new QHBoxLayout(m_txtOptions);
    txt->setContentsMargins(0, 0, 0, 0);
    m_encoding = new QComboBox(m_txtOptions);
    m_encoding->addItem(QStringLiteral("UTF-8"), int(TextEncoding::Utf8));
    m_encoding->addItem(QStringLiteral("UTF-8 BOM"), int(TextEncoding::Utf8Bom));
    m_encoding->addItem(QStringLiteral("GB18030"), int(TextEncoding::Gb18030));
    m_layout = new QCheckBox(QStringLiteral("一键排版"), m_txtOptions);
    m_layout->setToolTip(QStringLiteral("段首缩进两格、段间空一行、去掉 Markdown 标记"));
    m_crlf = new QCheckBox(QStringLiteral("Windows 换行 CRLF"), m_txtOptions);
    txt->addWidget(m_encoding);
    txt->addWidget(m_layout);
    txt->addWidget(m_crlf);
    txt->addStretch(1);
    column->addWidget(m_txtOptions);

    m_docxOptions = new QWidget(b);
    auto* docx = new QHBoxLayout(m_docxOptions);
    docx->setContentsMargins(0, 0, 0, 0);
    docx->addWidget(new QLabel(QStringLiteral("正文字体 Font"), m_docxOptions));
    m_font = new QComboBox(m_docxOptions);
    m_font->addItems({QStringLiteral("宋体"), QStringLiteral("仿宋")});
    docx->addWidget(m_font);
    docx->addStretch(1);
    column->addWidget(m_docxOptions);

    m_authorRow = new QWidget(b);
    auto* authorRow = new QHBoxLayout(m_authorRow);
    authorRow->setContentsMargins(0, 0, 0, 0);
    authorRow->addWidget(new QLabel(QStringLiteral("作者 Author"), m_authorRow));
    m_author = new TextField(m_authorRow);
    m_author->setObjectName(QStringLiteral("authorField"));
    authorRow->addWidget(m_author, 1);
    column->addWidget(m_authorRow);

    m_bookData = new QCheckBox(QStringLiteral("包含作品数据 .zentora（规则、对话、记录）"), b);
    column->addWidget(m_bookData);

    // Where.
    auto* whereRow = new QHBoxLayout;
    whereRow->addWidget(sectionLabel(QStringLiteral("保存到 To"), b));
    m_destination = new TextField(b);
    m_destination->setObjectName(QStringLiteral("destinationField"));
    whereRow->addWidget(m_destination, 1);
    m_browse = new QPushButton(QStringLiteral("浏览… Browse"), b);
    whereRow->addWidget(m_browse);
    column->addLayout(whereRow);

    m_progress = new QProgressBar(b);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->hide();
    column->addWidget(m_progress);
    m_status = new QLabel(b);
    m_status->setObjectName(QStringLiteral("exportStatus"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(Theme::interfaceFont(Theme::textLabel));
    m_status->hide();
    column->addWidget(m_status);

    m_cancel = cancelButton();
    m_cancel->setText(QStringLiteral("取消 Cancel"));
    m_export = okButton();
    m_export->setText(QStringLiteral("导出 Export"));

    m_poll = new QTimer(this);
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, [this] {
        const qint64 total = m_job->total.load();
        // Keeping total at least 1 means the range is never 0..0 once polled. Example: total 0 and
        // done 0 give 0..1 at 0; total 10 and done 12 give 0..10 at 10.
        m_progress->setRange(0, int(std::max<qint64>(1, total)));
        m_progress->setValue(int(std::min(m_job->done.load(), std::max<qint64>(1, total))));
    });
    m_showProgress = new QTimer(this);
    m_showProgress->setSingleShot(true);
    m_showProgress->setInterval(progressDelayMs);
    connect(m_showProgress, &QTimer::timeout, this, [this] {
        // The export may have ended before the delay ran out, in which case nothing is shown.
        if (!m_running)
            return;
        m_progress->show();
        showStatus(QStringLiteral("正在导出… Exporting…"), false);
        relayout();
    });

    fillChapters();
    // An empty name means DOCX. A name that exportFormatNamed does not know leaves the combo on
    // its first item, TXT.
    if (auto f = exportFormatNamed(format.isEmpty() ? QStringLiteral("docx") : format))
        m_format->setCurrentIndex(m_format->findData(int(*f)));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only the book title of this request is used, to name the default file.
    const QString bookTitle = storeExportRequest(m_book, {}).book.title;
    // Falls back to the home folder when there is no documents folder. Example:
    // "<documents>/<title>.docx".
    m_destination->setText(QDir(folder.isEmpty() ? QDir::homePath() : folder)
                               .filePath(bookTitle + QLatin1Char('.') + formatName(this->format())));
    m_wholeBook->setChecked(true);
    applyScope();
    formatChanged();

    // These handlers are connected only after the starting state is set, so the setup above fires
    // none of them.
    connect(m_scope, &QButtonGroup::buttonClicked, this, [this] { applyScope(); });
    // Picking a volume switches the scope to that volume.
    connect(m_volume, &QComboBox::currentIndexChanged, this, [this] {
        m_oneVolume->setChecked(true);
        applyScope();
    });
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        // Ticking a chapter by hand makes the choice the author's own.
        if (!m_chosen->isChecked())
            m_chosen->setChecked(true);
    });
    connect(m_up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(m_format, &QComboBox::currentIndexChanged, this, &ExportDialog::formatChanged);
    connect(m_browse, &QPushButton::clicked, this, [this] { browse(); });

    present();
}

ExportDialog::~ExportDialog()
{
    // The worker keeps its own copy of what it needs; it only learns to stop.
    m_job->cancel = true;
}

void ExportDialog::fillChapters()
{
    // Blocked so that building the items does not fire itemChanged, which would switch the scope
    // to Chosen.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    QStringList volumes;
    for (const QString& rel : storeReadingOrder(m_book)) {
        auto* item = new QListWidgetItem(chapterLabel(rel), m_list);
        item->setData(relRole, rel);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        const QString volume = volumeOf(rel);
        // Volumes are listed in the order they are first seen, without duplicates; chapters whose
        // volumeOf is empty add none.
        if (!volume.isEmpty() && !volumes.contains(volume))
            volumes.append(volume);
    }
    // Blocked so that refilling the combo does not fire currentIndexChanged, which would check the
    // Volume radio button.
    const QSignalBlocker quietVolumes(m_volume);
    m_volume->clear();
    m_volume->addItems(volumes);
    // With no volumes, the Volume scope cannot be picked.
    m_oneVolume->setEnabled(!volumes.isEmpty());
    m_volume->setEnabled(!volumes.isEmpty());
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void ExportDialog::applyScope()
{
    if (m_chosen->isChecked())
        return; // the author's ticks stand
    // Blocked for the same reason as in fillChapters: scope changes must not turn into Chosen.
    const QSignalBlocker quiet(m_list);
    const QString volume = m_volume->currentText();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        // Whole book ticks every chapter; Volume ticks only the chapters whose volume equals the
        // combo's text.
        const bool in = m_wholeBook->isChecked() || volumeOf(item->data(relRole).toString()) == volume;
        item->setCheckState(in ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList ExportDialog::chosenRels() const
{
    QStringList rels;
    // Follows list order, which moveCurrent may have changed.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            rels.append(m_list->item(i)->data(relRole).toString());
    return rels;
}

void ExportDialog::moveCurrent(int step)
{
    const int row = m_list->currentRow();
    const int to = row + step;
    // Example: with the current row 0 and step -1, to is -1 and nothing moves.
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    {
        // Blocked so the move does not count as a tick by hand.
        const QSignalBlocker quiet(m_list);
        QListWidgetItem* item = m_list->takeItem(row);
        m_list->insertItem(to, item);
        m_list->setCurrentRow(to);
    }
    // The order is the author's from now on, for this export and the next.
    QStringList order;
    // The saved order includes unticked chapters too.
    for (int i = 0; i < m_list->count(); ++i)
        order.append(m_list->item(i)->data(relRole).toString());
    m_book.setReadingOrder(order);
}

ExportFormat ExportDialog::format() const
{
    return ExportFormat(m_format->currentData().toInt());
}

void ExportDialog::formatChanged()
{
    const ExportFormat f = format();
    m_txtOptions->setVisible(f == ExportFormat::Txt);
    m_docxOptions->setVisible(f == ExportFormat::Docx);
    m_authorRow->setVisible(f == ExportFormat::Epub || f == ExportFormat::Docx);
    m_bookData->setVisible(f == ExportFormat::SourceArchive);
    // The file name follows the format.
    QString path = m_destination->text();
    const QFileInfo info(path);
    // A path with no file name, such as an empty field, is left as it is. Otherwise the suffix is
    // swapped, so "/docs/Book.docx" under EPUB becomes "/docs/Book.epub", and a name with no dot
    // simply gets the suffix added.
    if (!info.fileName().isEmpty()) {
        const QString base = info.completeSuffix().isEmpty() ? info.fileName() : info.completeBaseName();
        path = QDir(info.path()).filePath(base + QLatin1Char('.') + formatName(f));
        m_destination->setText(path);
    }
    relayout();
}

QCoro::Task<> ExportDialog::browse()
{
    // The dialog may be deleted while the file picker is open, so self is checked before the field
    // is touched.
    QPointer<ExportDialog> self(this);
    QString title = QStringLiteral("导出到 Export to");
    QString proposed = m_destination->text();
    auto chosen = co_await m_dialogs.saveFile(std::move(title), std::move(proposed));
    // If nothing is chosen, the current path stays.
    if (self && chosen)
        m_destination->setText(*chosen);
}

QCoro::Task<> ExportDialog::start()
{
    // Ignores Export while a run or a replace question is in progress.
    if (m_running || m_asking)
        co_return;
    const QString path = m_destination->text().trimmed();
    if (path.isEmpty()) {
        showStatus(QStringLiteral("请选择保存位置 Choose where to save"), true);
        co_return;
    }
    if (chosenRels().isEmpty()) {
        showStatus(QStringLiteral("没有选定章节 No chapters chosen"), true);
        co_return;
    }
    // A relative path is resolved against the current directory before it is checked or used.
    const QString out = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(out)) {
        QPointer<ExportDialog> self(this);
        // The button waits for the answer.
        m_asking = true;
        m_export->setEnabled(false);
        // Named, not a temporary inside co_await: GCC 12 destroys such temporaries too early.
        ConfirmOptions question{QStringLiteral("替换已有文件？ Replace file?"),
                                QStringLiteral("%1 已存在，导出会替换它。").arg(out),
                                QStringLiteral("替换 Replace"), true};
        // Here m_asking is still true, so cancelOrClose will not delete the dialog while the
        // question is open; self still guards against deletion from elsewhere.
        const bool replace = co_await m_ui.confirm(std::move(question));
        if (!self)
            co_return;
        m_asking = false;
        m_export->setEnabled(true);
        if (!replace)
            co_return;
    }
    // Reached only with a path, at least one chapter, and either no existing file or consent to
    // replace it.
    run(out);
}

void ExportDialog::run(const QString& outPath)
{
    // The request is built from the chapters ticked at this moment, in list order.
    ExportRequest request = storeExportRequest(m_book, chosenRels());
    request.outPath = outPath;
    ExportOptions& o = request.options;
    o.format = format();
    o.encoding = TextEncoding(m_encoding->currentData().toInt());
    o.layout = m_layout->isChecked();
    o.crlf = m_crlf->isChecked();
    o.docxFont = m_font->currentText();
    o.includeBookData = m_bookData->isChecked();
    request.book.author = m_author->text().trimmed();

    // A fresh Shared block means a cancel flag or progress left from an earlier run does not carry
    // over. The worker keeps its own shared_ptr copy.
    m_job = std::make_shared<Shared>();
    std::shared_ptr<Shared> job = m_job;
    const FileOps& files = m_book.files();
    setBusy(true);
    m_watcher = new QFutureWatcher<Status>(this);
    // The watcher pointer is captured by value so the handler deletes the watcher that finished,
    // then clears the member before done runs.
    connect(m_watcher, &QFutureWatcher<Status>::finished, this, [this, watcher = m_watcher] {
        const Status s = watcher->result();
        watcher->deleteLater();
        m_watcher = nullptr;
        done(s);
    });
    m_watcher->setFuture(QtConcurrent::run([job, request = std::move(request), &files] {
        // The callback writes the atomics that the poll timer reads; the cancel pointer lets
        // runExport see a cancel request.
        ExportProgress progress{[job](qsizetype done, qsizetype total) {
                                    job->done = done;
                                    job->total = total;
                                },
                                &job->cancel};
        return runExport(files, request, progress);
    }));
}

void ExportDialog::done(const Status& status)
{
    setBusy(false);
    if (status.ok())
        showStatus(QStringLiteral("已导出 Exported: %1").arg(m_destination->text()), false);
    else
        showStatus(status.error(), true);
    Q_EMIT finished(status);
}

void ExportDialog::setBusy(bool busy)
{
    m_running = busy;
    // Every input and the Export button are disabled during a run. The cancel button stays enabled
    // so it can stop the run.
    for (QWidget* w :
         {static_cast<QWidget*>(m_wholeBook), static_cast<QWidget*>(m_oneVolume),
          static_cast<QWidget*>(m_chosen), static_cast<QWidget*>(m_volume), static_cast<QWidget*>(m_list),
          static_cast<QWidget*>(m_up), static_cast<QWidget*>(m_down), static_cast<QWidget*>(m_format),
          m_txtOptions, m_docxOptions, m_authorRow, static_cast<QWidget*>(m_bookData),
          static_cast<QWidget*>(m_destination), static_cast<QWidget*>(m_browse),
          static_cast<QWidget*>(m_export)})
        w->setEnabled(!busy);
    if (busy) {
        m_status->hide();
        // A 0..0 range shows an indeterminate bar until the first poll replaces it.
        m_progress->setRange(0, 0);
        m_showProgress->start();
        m_poll->start();
    } else {
        m_showProgress->stop();
        m_poll->stop();
        m_progress->hide();
    }
    m_cancel->setText(busy ? QStringLiteral("取消导出 Cancel") : QStringLiteral("关闭 Close"));
    relayout();
}

void ExportDialog::cancelOrClose()
{
    if (m_running) {
        // Only sets the flag; the dialog stays open until the worker returns and done reports the
        // result.
        m_job->cancel = true;
        showStatus(QStringLiteral("正在取消… Cancelling…"), false);
        return;
    }
    // While the replace question is pending, closing is ignored so the waiting start coroutine
    // keeps a live dialog.
    if (m_asking)
        return;
    hide();
    deleteLater();
}

void ExportDialog::showStatus(const QString& text, bool failure)
{
    m_status->setText(text);
    Theme::setTextColor(m_status, failure ? Theme::stateFailed : Theme::inkDim);
    m_status->show();
    relayout();
}

void ExportDialog::confirm()
{
    // The task is not awaited; it runs up to its first co_await and carries on when the answer
    // comes.
    start();
}

void ExportDialog::cancel()
{
    cancelOrClose();
}

ExportDialog* openExportDialog(BookStore& book, UiStore& ui, Dialogs& dialogs, const QString& format,
                               QWidget* below)
{
    QWidget* window = below->parentWidget();
    // One export dialog at a time.
    if (auto* open = window->findChild<ExportDialog*>(QString(), Qt::FindDirectChildrenOnly);
        open && open->isVisible()) {
        open->raise();
        // Raised after the dialog so that below stays on top of it.
        below->raise();
        return open;
    }
    auto* dialog = new ExportDialog(book, ui, dialogs, format, window);
    dialog->stackUnder(below);
    return dialog;
}
