#pragma once

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

// QCoro::waitFor for results that have no default value (Status, Result<T>).
template <typename T> T waitResult(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}
