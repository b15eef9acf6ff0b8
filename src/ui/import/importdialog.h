#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

#include "ui/frame/dialogview.h"
#include "workspace/import/importplan.h"
#include "workspace/import/importwriter.h"

struct AppStores;
class BookStore;
class ChapterHistory;
class Dialogs;
class FileOps;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// Bringing a manuscript into the open book: a .txt novel split at its chapter
// headings, a .docx split at its heading styles, or .md files as chapters.
// The author picks the files, sees the encoding read and may change it, may
// edit the heading pattern, and sees a preview of the split (the number of
// chapters, each title with its word count, the first lines of any text
// before the first heading, and what a .docx held that is left out) before
// anything is written. The import then writes on a worker thread with
// progress and a cancel that removes what it wrote. It is drawn on the
// backdrop and box every dialog shares, and deletes itself when closed.
class ImportDialog : public DialogView
{
    Q_OBJECT
public:
    ImportDialog(BookStore& book, ChapterHistory& history, Dialogs& dialogs, QWidget* host);
    ~ImportDialog() override;

    QLineEdit* pathField() const { return m_path; }
    QComboBox* encodingBox() const { return m_encoding; }
    QLineEdit* patternField() const { return m_pattern; }
    QComboBox* folderBox() const { return m_folder; }
    QTreeWidget* chapterList() const { return m_chapters; }
    QLabel* summary() const { return m_summary; }
    QLabel* prefaceLabel() const { return m_preface; }
    QLabel* leftOutLabel() const { return m_leftOut; }
    QLabel* errorLabel() const { return m_error; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* browseButton() const { return m_browse; }

    // The files the path field names ("; " between them).
    QStringList files() const;
    // The plan shown; nullptr while none (no file, an error, or being read).
    const ImportPlan* plan() const { return m_plan ? &*m_plan : nullptr; }
    bool isReading() const { return m_reading > 0; }
    bool isImporting() const { return bool(m_job); }
    // The files the last import wrote.
    const QStringList& written() const { return m_written; }

    // How many lines of the text before the first heading the preview shows.
    static constexpr int prefaceLines = 4;

Q_SIGNALS:
    // The preview shows the files and options as they are now.
    void previewSettled();
    // An import ended: written, failed or cancelled.
    void importFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Import starts the import; cancel stops a running one, else closes.
    void confirm() override;
    void cancel() override;

private:
    void schedulePreview();
    QCoro::Task<> preview();
    QCoro::Task<> browse();
    QCoro::Task<> runImport();
    void showPlan();
    void showNames();
    void cancelOrClose();
    void showError(const QString& error);
    void updateButtons();
    void fillFolders();

    BookStore& m_book;
    ChapterHistory& m_history;
    Dialogs& m_dialogs;
    QString m_chosenEncoding; // empty: as detected
    std::optional<ImportPlan> m_plan;
    quint64 m_generation = 0;
    int m_reading = 0;
    std::shared_ptr<ImportProgress> m_job; // while an import writes
    QStringList m_written;
    bool m_closeWhenDone = false;
    QString m_targetError;                          // why the folder typed cannot take the import
    QList<QTreeWidgetItem*> m_fileItems;            // the preview's row of each planned file
    QHash<QString, QTreeWidgetItem*> m_folderItems; // a volume's title to its row

    QLineEdit* m_path;
    QPushButton* m_browse;
    QComboBox* m_encoding;
    QLabel* m_detected;
    QLineEdit* m_pattern;
    QPushButton* m_defaultPattern;
    QComboBox* m_folder;
    QLabel* m_summary;
    QTreeWidget* m_chapters;
    QLabel* m_prefaceCaption;
    QLabel* m_preface;
    QLabel* m_leftOut;
    QLabel* m_error;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QPushButton* m_cancel;
    QPushButton* m_import;
    QTimer* m_previewTimer;
};

// Opens the import dialog over the window of `host`.
ImportDialog* openImportDialog(const AppStores& stores, QWidget* host);
