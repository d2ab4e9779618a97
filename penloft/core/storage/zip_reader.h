// ZipReader: a zip archive held in memory, its entries found by exact name and read whole,
// within caps on what an entry may expand to. Borrows the bytes it was opened on, which must
// outlive it; one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vorn/common/bytes.h"

struct zip;

namespace penloft::core::storage {

// What one entry may expand to. An archive's sizes are its own claims: reading counts the bytes
// that really come out and stops at the cap, whatever the entry declared.
struct ZipEntryLimits {
    uint64_t max_bytes = uint64_t{1} << 30;
    // Past `ratio_free_bytes`, an entry may hold at most so many times the bytes it is stored
    // in; text and engine snapshots stay far below it, a crafted bomb far above.
    uint64_t max_ratio = 100;
    uint64_t ratio_free_bytes = uint64_t{1} << 20;
};

// Of an error of `ZipReader::read`: the entry is encrypted; its compression method is not one
// the zip reader knows.
bool is_encrypted(std::error_code error);
bool is_unsupported(std::error_code error);

class ZipReader {
public:
    // The zip reader's message when `content` is no archive it can read.
    [[nodiscard]] static std::expected<ZipReader, std::string> open(vorn::ByteSpan content);

    // The entry named exactly `name`; none when there is no such entry, the zip reader's
    // message when the archive cannot tell.
    [[nodiscard]] std::expected<std::optional<uint64_t>, std::string> find(
        std::string_view name) const;

    // The entry's bytes. std::errc::file_too_large past the limits, the zip reader's error
    // (whose message is its text) for anything else.
    [[nodiscard]] std::expected<vorn::Bytes, std::error_code> read(
        uint64_t entry, const ZipEntryLimits& limits) const;

private:
    struct Close {
        void operator()(struct zip* archive) const;
    };

    ZipReader(struct zip* archive, size_t content_size)
        : archive_(archive), content_size_(content_size) {}

    std::unique_ptr<struct zip, Close> archive_;
    size_t content_size_ = 0;
};

}  // namespace penloft::core::storage
