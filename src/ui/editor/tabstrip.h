#pragma once

#include <QScrollArea>
#include <QString>
#include <QStringList>

class QHBoxLayout;

// One open document as the tab strip shows it.
struct TabInfo
{
    QString path;
    QString name;    // display name
    QString tooltip; // path relative to the book folder
    bool active = false;
    bool dirty = false;  // the active tab only
    bool present = true; // among the book's Markdown files
    bool operator==(const TabInfo&) const = default;
};

// The open documents, 32 px high, scrolling sideways. Reports clicks; changes no store.
class TabStrip : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 32;
    static constexpr int tabHeight = 24;

    explicit TabStrip(QWidget* parent = nullptr);

    void setTabs(const QList<TabInfo>& tabs);
    const QList<TabInfo>& tabs() const { return m_tabs; }
    // The tab widget of `path`, or null.
    QWidget* tabFor(const QString& path) const;

Q_SIGNALS:
    void activated(const QString& path);
    void closeRequested(const QString& path);
    // Right-click at `windowPos` (the window's coordinates).
    void menuRequested(const QString& path, QPoint windowPos);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    class Tab;
    QList<TabInfo> m_tabs;
    QWidget* m_row;
    QHBoxLayout* m_layout;
};
