#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where a chapter or volume stands when a book is read front to back. The
// tree sorts names by collation, which puts 第二章 before 第一章 and 第10章
// before 第2章; reading order goes by the number the name (or the chapter's
// first heading) carries.
struct ReadingKey
{
    enum class Part
    {
        Front, // 序章, 楔子, 引子, 序言, 前言
        Body,
        Back, // 尾声, 后记, 番外, 完本感言
    };
    Part part = Part::Body;
    std::optional<qint64> number; // none: kept after the numbered ones, in the order given
};

// The value of a number written in Chinese numerals (一百零一, 两千, 二〇二四,
// 十二, 一万零五), or nullopt when `text` holds anything else.
std::optional<qint64> chineseNumber(QStringView text);
// The number a name carries: "第…章/卷/回/节/部/集/篇" with Chinese, Arabic or
// full-width digits, else a number that follows a front or back word (番外二),
// else the first run of Arabic or full-width digits.
std::optional<qint64> chapterNumber(QStringView name);
// `name` is a file or folder name (an ending such as ".md" is ignored);
// `heading` is the chapter's first heading, consulted when the name has no number.
ReadingKey readingKey(const QString& name, const QString& heading = {});
// Whether `a` is read before `b` (a strict weak order; ties keep their order
// under a stable sort).
bool readsBefore(const ReadingKey& a, const ReadingKey& b);

// One entry to order: a chapter file or a volume folder.
struct ReadingEntry
{
    QString rel;     // relative to the book folder
    QString name;    // file or folder name
    QString heading; // chapters: the first heading of the text, if any
    bool isDir = false;
    QList<ReadingEntry> children; // folders only
};

// The chapters below `entries` in reading order: each level sorted by
// readingKey (stable, so entries without a number keep the order given), and
// a folder's chapters where the folder stands. Answers rel paths.
QStringList readingOrder(const QList<ReadingEntry>& entries);
// `order` with the author's own arrangement applied: the places held by
// chapters that `saved` names are filled with those chapters in the saved
// sequence; chapters it does not name (written since) keep their places.
QStringList applySavedOrder(const QStringList& order, const QStringList& saved);
