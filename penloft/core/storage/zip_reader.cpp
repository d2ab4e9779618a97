/*
 * Reads entries out of a zip archive in memory through libzip. A caller opens the archive, has
 * find turn a name into an index, and passes that index to read, which unpacks the entry piece by
 * piece under a cap. Errors of read keep their category, system or zip, and is_encrypted and
 * is_unsupported depend on that.
 */
#include "penloft/core/storage/zip_reader.h"

#include <algorithm>
#include <string>

#include <zip.h>

namespace penloft::core::storage {
namespace {

class ZipCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "zip"; }
    std::string message(int code) const override {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The text belongs to the error object, so it is copied before zip_error_fini releases it.
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return text;
    }
};

// Error categories compare by address, so there must be a single instance; with a second one the
// comparisons below would fail.
const std::error_category& zip_category() {
    static const ZipCategory category;
    return category;
}

// Prefers the system's errno where libzip recorded one. An errno of 0 would make an error code
// that tests as success, so the zip code is used then.
std::error_code error_code_of(zip_error_t* error) {
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return {zip_error_code_system(error), std::system_category()};
    return {zip_error_code_zip(error), zip_category()};
}

}  // namespace

// The category is checked first because the same number in the system category means something
// else.
bool is_encrypted(std::error_code error) {
    return error.category() == zip_category() &&
           (error.value() == ZIP_ER_ENCRNOTSUPP || error.value() == ZIP_ER_NOPASSWD ||
            error.value() == ZIP_ER_WRONGPASSWD);
}

bool is_unsupported(std::error_code error) {
    return error.category() == zip_category() && error.value() == ZIP_ER_COMPNOTSUPP;
}

namespace {

std::string text_of(zip_error_t* error) {
    return zip_error_strerror(error);
}

// Enough to keep the reads few, small enough that a cap is never passed by much.
constexpr size_t piece_bytes = 64 * 1024;

}  // namespace

void ZipReader::Close::operator()(zip_t* archive) const {
    // Unlike zip_close, this writes nothing and cannot fail, so the archive is released in every
    // case.
    zip_discard(archive);
}

std::expected<ZipReader, std::string> ZipReader::open(vorn::ByteSpan content) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(content.data(), content.size(), 0, &error);
    if (!source) {
        std::string text = text_of(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(text));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it.
        zip_source_free(source);
        std::string text = text_of(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(text));
    }
    zip_error_fini(&error);
    return ZipReader(archive, content.size());
}

std::expected<std::optional<uint64_t>, std::string> ZipReader::find(std::string_view name) const {
    const std::string terminated(name);
    // No flags: case counts, and so do folders.
    const zip_int64_t index = zip_name_locate(archive_.get(), terminated.c_str(), 0);
    if (index >= 0) return static_cast<uint64_t>(index);
    zip_error_t* error = zip_get_error(archive_.get());
    // A missing name is an answer, not a failure: an empty optional inside a good result.
    if (zip_error_code_zip(error) == ZIP_ER_NOENT) return std::optional<uint64_t>();
    return std::unexpected(text_of(error));
}

std::expected<vorn::Bytes, std::error_code> ZipReader::read(uint64_t entry,
                                                            const ZipEntryLimits& limits) const {
    const auto too_large = std::make_error_code(std::errc::file_too_large);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_.get(), entry, 0, &stat) != 0)
        return std::unexpected(error_code_of(zip_get_error(archive_.get())));
    // What the entry is stored in can be no more than the whole archive.
    uint64_t stored = content_size_;
    if (stat.valid & ZIP_STAT_COMP_SIZE) stored = std::min<uint64_t>(stored, stat.comp_size);
    // Saturates instead of wrapping around, and the test for 0 keeps the division valid.
    const uint64_t by_ratio =
        limits.max_ratio != 0 && stored > UINT64_MAX / limits.max_ratio
            ? UINT64_MAX
            : stored * limits.max_ratio;
    // With the default limits, 2,000 stored bytes give 200,000 by ratio, so the free 1 MiB
    // applies; 50,000 give 5,000,000, which exceeds it and becomes the cap.
    const uint64_t allowed =
        std::min(limits.max_bytes, std::max(limits.ratio_free_bytes, by_ratio));
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > allowed) return std::unexpected(too_large);

    zip_file_t* file = zip_fopen_index(archive_.get(), entry, 0);
    if (!file) return std::unexpected(error_code_of(zip_get_error(archive_.get())));
    struct Closer {
        zip_file_t* file;
        ~Closer() { zip_fclose(file); }
    } closer{file};

    vorn::Bytes bytes;
    size_t used = 0;
    for (;;) {
        bytes.resize(used + piece_bytes);
        const zip_int64_t n = zip_fread(file, bytes.data() + used, piece_bytes);
        // The error lives inside `file`; the return value is built from it before `closer` closes
        // the file.
        if (n < 0) return std::unexpected(error_code_of(zip_file_get_error(file)));
        if (n == 0) break;
        // A read may return less than a piece, so the next one continues right after the bytes
        // that came.
        used += static_cast<size_t>(n);
        if (used > allowed) return std::unexpected(too_large);
    }
    // Cuts off the unfilled rest of the last piece; an empty entry ends as zero bytes.
    bytes.resize(used);
    return bytes;
}

}  // namespace penloft::core::storage
