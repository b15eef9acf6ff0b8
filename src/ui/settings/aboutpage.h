#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class ProcessService;
class QLabel;
class QPushButton;
class Updater;
struct UpdateResult;

// The about page: the program's icon and name, the update check with its busy
// state and status line, and the privacy line. The status and the busy state
// belong to this page and go with it; a check that runs on carries on.
class AboutPage : public QWidget
{
    Q_OBJECT
public:
    AboutPage(Updater& updater, ProcessService& process, QWidget* parent = nullptr);

    QPushButton* checkButton() const { return m_check; }
    QString status() const { return m_status; }

    // "正在下载更新，已下载 {mb} MB…" for the bytes received so far.
    static QString downloadText(qint64 bytes);
    // The status a finished check leaves.
    static QString resultText(const UpdateResult& result);

Q_SIGNALS:
    void statusChanged(const QString& status);

private:
    void startCheck();
    void setBusy(bool busy);
    void setStatus(const QString& status);
    static QCoro::Task<> runCheck(QPointer<AboutPage> page, Updater* updater, ProcessService* process);

    Updater& m_updater;
    ProcessService& m_process;
    QPushButton* m_check;
    QLabel* m_statusLine;
    QString m_status;
};
