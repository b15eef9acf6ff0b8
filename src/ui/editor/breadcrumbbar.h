#pragma once

#include <QList>
#include <QString>

#include "ui/shared/panel.h"

class QHBoxLayout;
class QLabel;
class QAbstractButton;

// One entry of the chain from the book's top level to the active document.
struct Crumb
{
    QString path;
    QString name;
    QString rel;
    bool isDir = false;
    bool operator==(const Crumb&) const = default;
};

// The bar under the tabs: the entry chain on the left; the word count and the
// Outline and AI toggles on the right. Reports clicks; changes no store.
class BreadcrumbBar : public Panel
{
    Q_OBJECT
public:
    static constexpr int barHeight = 32;

    explicit BreadcrumbBar(QWidget* parent = nullptr);

    // An empty chain shows "未打开文档 No document open".
    void setChain(const QList<Crumb>& chain);
    void setWords(qint64 words);
    void setOutlineOpen(bool open);
    void setAiPanelOpen(bool open);

    QString wordsText() const;
    QAbstractButton* outlineToggle() const;
    QAbstractButton* historyButton() const;
    QAbstractButton* aiToggle() const;
    // The chain as shown: the entries' names, or the no-document text.
    QStringList shownChain() const;

Q_SIGNALS:
    void fileChosen(const QString& path);
    void outlineToggled();
    void historyToggled();
    void aiToggled();

private:
    class CrumbButton;
    class ToggleButton;
    QList<Crumb> m_chain;
    bool m_chainShown = false;
    QHBoxLayout* m_crumbs;
    QLabel* m_words;
    ToggleButton* m_history;
    ToggleButton* m_outline;
    ToggleButton* m_ai;
};
