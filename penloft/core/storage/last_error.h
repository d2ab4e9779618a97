// The calling thread's last system error, as the storage functions report it.
#pragma once

#include <cerrno>
#include <system_error>

namespace penloft::core::storage {

inline std::error_code last_error() {
    return {errno, std::system_category()};
}

}  // namespace penloft::core::storage
