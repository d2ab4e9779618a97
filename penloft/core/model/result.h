// The model's fallible-call vocabulary: Result<T> fails with the model's Error; TRY comes from
// the engine's result header.
#pragma once

#include "penloft/core/model/errors.h"
#include "vorn/common/result.h"

namespace penloft::core {

template <class T>
using Result = std::expected<T, Error>;

}  // namespace penloft::core
