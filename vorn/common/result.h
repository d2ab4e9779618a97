// The engine's fallible-call vocabulary: Result<T, E> and TRY.
#pragma once

#include <expected>
#include <utility>

namespace vorn {

template <class T, class E>
using Result = std::expected<T, E>;

}  // namespace vorn

// Evaluates a Result; on failure returns its error (converted to the caller's error type),
// otherwise yields the value.
#define TRY(expr)                                                                 \
    ({                                                                            \
        auto&& try_result_ = (expr);                                              \
        if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
        std::move(try_result_).value();                                           \
    })
