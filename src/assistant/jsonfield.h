#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Reads the string value of `field` out of possibly unfinished JSON: the first
// occurrence of the quoted field name, the first ":" after it, white space,
// then a string whose escapes are decoded up to its closing quote or the end
// of the text. An unfinished string yields its prefix; so does an escape cut
// short. Nothing when the name, the colon or the opening quote is missing.
std::optional<QString> extractJsonStringField(QStringView raw, QStringView field);

// The same reading for a text that only grows: each update() costs time in
// proportion to the characters added, and value() always equals
// extractJsonStringField(raw, field) for the text last passed.
class JsonStringFieldReader
{
public:
    explicit JsonStringFieldReader(const QString& field);

    // `raw` must begin with the text passed to the previous call.
    void update(QStringView raw);
    std::optional<QString> value() const;

private:
    enum class Stage
    {
        Name,
        Colon,
        Space,
        Value,
        Closed,
        Absent
    };
    void readValue(QStringView raw);

    QString m_needle;
    Stage m_stage = Stage::Name;
    qsizetype m_pos = 0; // where reading resumes
    QString m_value;
};
