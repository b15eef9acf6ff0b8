#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

// QCoro::waitFor() needs a default-constructible result; Result<T> has none.
// Runs the task to its end in the test and answers its value.
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}
