#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

#include "host/status.h"
#include "ui/frame/dialogview.h"
#include "workspace/export/exportbook.h"

class BookStore;
class Dialogs;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class UiStore;

// The export dialog, on the backdrop and box every dialog shares: what to export (the whole book, one volume
// or chosen chapters, listed in reading order and movable up and down), the format and its options, where the
// file goes, and the progress with cancel. The export runs on a worker thread; the dialog deletes itself when
// closed.
class ExportDialog : public DialogView
{
    Q_OBJECT
public:
    // Covers `window`; `format` ("txt", "epub", "docx", "md", "zip") is chosen
    // first, empty for DOCX.
    ExportDialog(BookStore& book, UiStore& ui, Dialogs& dialogs, const QString& format, QWidget* window);
    ~ExportDialog() override;

    QRadioButton* wholeBook() const { return m_wholeBook; }
    QRadioButton* oneVolume() const { return m_oneVolume; }
    QRadioButton* chosenChapters() const { return m_chosen; }
    QComboBox* volumeChoice() const { return m_volume; }
    QListWidget* chapterList() const { return m_list; }
    QPushButton* moveUpButton() const { return m_up; }
    QPushButton* moveDownButton() const { return m_down; }
    QComboBox* formatChoice() const { return m_format; }
    QComboBox* encodingChoice() const { return m_encoding; }
    QCheckBox* layoutCheck() const { return m_layout; }
    QCheckBox* crlfCheck() const { return m_crlf; }
    QComboBox* fontChoice() const { return m_font; }
    QLineEdit* authorField() const { return m_author; }
    QCheckBox* bookDataCheck() const { return m_bookData; }
    QLineEdit* destinationField() const { return m_destination; }
    QPushButton* browseButton() const { return m_browse; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* exportButton() const { return m_export; }
    bool isRunning() const { return m_running; }

    // The chapters (rel paths) that would be exported now, in order.
    QStringList chosenRels() const;

Q_SIGNALS:
    // An export ended: ok, failed or cancelled (the status says which).
    void finished(const Status& status);

protected:
    // Export starts the export; cancel stops a running one, else closes.
    void confirm() override;
    void cancel() override;

private:
    void fillChapters();
    void applyScope();
    void moveCurrent(int step);
    void formatChanged();
    ExportFormat format() const;
    QCoro::Task<> browse();
    QCoro::Task<> start();
    void run(const QString& outPath);
    void done(const Status& status);
    void cancelOrClose();
    void setBusy(bool busy);
    void showStatus(const QString& text, bool failure);

    BookStore& m_book;
    UiStore& m_ui;
    Dialogs& m_dialogs;
    QRadioButton* m_wholeBook;
    QRadioButton* m_oneVolume;
    QRadioButton* m_chosen;
    QButtonGroup* m_scope;
    QComboBox* m_volume;
    QListWidget* m_list;
    QPushButton* m_up;
    QPushButton* m_down;
    QComboBox* m_format;
    QWidget* m_txtOptions;
    QComboBox* m_encoding;
    QCheckBox* m_layout;
    QCheckBox* m_crlf;
    QWidget* m_docxOptions;
    QComboBox* m_font;
    QWidget* m_authorRow;
    QLineEdit* m_author;
    QCheckBox* m_bookData;
    QLineEdit* m_destination;
    QPushButton* m_browse;
    QProgressBar* m_progress;
    QLabel* m_status;
    QPushButton* m_cancel;
    QPushButton* m_export;
    QTimer* m_poll;
    QTimer* m_showProgress;
    bool m_running = false;
    bool m_asking = false;
    // Shared with the worker, which may outlive the dialog.
    struct Shared
    {
        std::atomic<bool> cancel = false;
        std::atomic<qint64> done = 0;
        std::atomic<qint64> total = 0;
    };
    std::shared_ptr<Shared> m_job;
    QFutureWatcher<Status>* m_watcher = nullptr;
};

// Opens the export dialog over the window of `below`, stacked under it (the
// dialog that asks before a file is replaced).
ExportDialog* openExportDialog(BookStore& book, UiStore& ui, Dialogs& dialogs, const QString& format,
                               QWidget* below);
