#pragma once

#include <QList>
#include <QString>

#include "ui/shared/panel.h"

class QVBoxLayout;

// A book of the recent list as the welcome screen shows it.
struct RecentBook
{
    QString id;
    QString title;
    QString path;
};

// Shown instead of the workbench while no book is open: the mark, create and open
// buttons, and the recent books.
class WelcomeScreen : public Panel
{
    Q_OBJECT
public:
    explicit WelcomeScreen(QWidget* parent = nullptr);

    void setRecent(const QList<RecentBook>& books);

    // The recent-book buttons, in list order (for tests).
    QList<QWidget*> recentButtons() const;
    QWidget* newBookButton() const { return m_newBook; }
    QWidget* openFolderButton() const { return m_openFolder; }
    QWidget* emptyHint() const { return m_emptyHint; }

Q_SIGNALS:
    void newBookRequested();
    void openFolderRequested();
    void recentChosen(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ActionButton;
    class RecentButton;
    class DashedHint;

    QWidget* m_column;
    QWidget* m_newBook;
    QWidget* m_openFolder;
    QWidget* m_emptyHint;
    QVBoxLayout* m_list;
    QList<QWidget*> m_recent;
};
