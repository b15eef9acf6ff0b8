#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "workspace/booksearch.h"

// The search hits grouped by folder: a header line per group ("第一卷 — 2 处匹配
// matches") and under it one line per chapter, its relative path in the
// accent colour and then the snippet. Painted line by line, so a search that
// matches every chapter of a large book costs no widget per hit.
class ResultList : public QWidget
{
    Q_OBJECT
public:
    explicit ResultList(QWidget* parent = nullptr);

    void setGroups(const QList<SearchGroup>& groups);
    // Each line as shown: a group's header, or a hit's "path  snippet".
    QStringList lineTexts() const;
    // Where the hit for the chapter at `rel` is drawn; empty when it is not listed.
    QRect hitRect(const QString& rel) const;

    static QString headerText(const SearchGroup& group);
    static constexpr int lineHeight = 20;

Q_SIGNALS:
    void hitClicked(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Line
    {
        QString header; // set for a group's header
        SearchHit hit;  // set for a hit
    };
    int lineAt(const QPoint& pos) const;
    void setHovered(int line);

    QList<Line> m_lines;
    int m_hovered = -1;
    int m_pressed = -1;
};
