#pragma once

#include <QString>

#include <optional>
#include <utility>

// Outcome of an operation that can fail: success, or an error text meant for
// the author or the log. Errors travel as values, never as exceptions.
class [[nodiscard]] Status
{
public:
    Status() = default;
    static Status failure(QString error) { return Status(std::move(error)); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return m_error; }

private:
    explicit Status(QString error) : m_error(std::move(error)), m_failed(true) {}
    QString m_error;
    bool m_failed = false;
};

// A value or an error text.
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    static Result failure(QString error) { return Result(std::move(error), 0); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    const QString& error() const { return m_error; }
    Status status() const { return ok() ? Status() : Status::failure(m_error); }

private:
    Result(QString error, int) : m_error(std::move(error)) {}
    std::optional<T> m_value;
    QString m_error;
};
