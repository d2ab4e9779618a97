// ZipWriter: a zip archive built in memory whose bytes depend only on the entries given: each
// deflated at the default level, dated at the zip epoch, a regular file readable by all, with
// no extra fields, comments or data descriptors. One thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/common/bytes.h"

namespace penloft::core::storage {

class ZipWriter {
public:
    // `name` ASCII, unique within the archive; entries keep the order they were added in.
    void add(std::string name, std::string content);
    // The archive's bytes; writing into memory does not fail.
    vorn::Bytes finish() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace penloft::core::storage
