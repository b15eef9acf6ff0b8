#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A string-keyed map that remembers the order in which keys were first set, so
// that records written back keep the members in the order they were made.
template <typename V> class OrderedMap
{
public:
    bool contains(const QString& key) const { return m_values.contains(key); }
    V value(const QString& key, const V& fallback = V()) const { return m_values.value(key, fallback); }
    void insert(const QString& key, const V& value)
    {
        if (!m_values.contains(key))
            m_keys.append(key);
        m_values.insert(key, value);
    }
    bool remove(const QString& key) { return m_values.remove(key) > 0 && m_keys.removeOne(key); }
    void clear()
    {
        m_keys.clear();
        m_values.clear();
    }
    const QStringList& keys() const { return m_keys; }
    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    bool operator==(const OrderedMap& other) const
    {
        return m_keys == other.m_keys && m_values == other.m_values;
    }

private:
    QStringList m_keys;
    QHash<QString, V> m_values;
};

// The book's own record, `.zentora/project.json`.
struct ProjectRecord
{
    qint64 targetWords = 0;
    OrderedMap<QString> statusByPath;
    OrderedMap<bool> expanded;
    QStringList openTabs;             // rel paths (absolute for a tab outside the book)
    std::optional<QString> activeRel; // null when no document is active
    qint64 wordsToday = 0;
    QString today;
    // The author's own reading order of the chapters (rel paths), set in the
    // export dialog; empty: the order read from the chapters' numbers.
    QStringList readingOrder;
};

// Reads a project record. Members of the wrong type fall back to their
// defaults; text that is not a JSON object answers nullopt.
std::optional<ProjectRecord> parseProjectRecord(const QByteArray& utf8);
// The record as written to disk: members in a fixed order, indented by two
// spaces, no line break after the closing brace.
QString serializeProjectRecord(const ProjectRecord& record);
