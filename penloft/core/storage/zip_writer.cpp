/*
 * Collects named contents and packs them into a zip archive built in memory. Adding just stores an
 * entry; finish does all the libzip work, in the order of adding, and leaves the entries in place.
 * Each entry gets the same fixed time and mode, so neither the clock nor the file system shows in
 * the result. A failed check goes to penloft::fatal, not to the caller.
 */
#include "penloft/core/storage/zip_writer.h"

#include <zip.h>

#include <mutex>

#include "penloft/core/fatal.h"

namespace penloft::core::storage {
namespace {

constexpr const char* memory_never_fails = "writing into memory does not fail";

void check(bool ok) {
    if (!ok) penloft::fatal(memory_never_fails);
}

// 1980-01-01 00:00:00 in MS-DOS form.
constexpr uint16_t epoch_date = 0x0021;
constexpr uint16_t epoch_time = 0;
constexpr uint32_t regular_file_0644 = 0100644;

}  // namespace

void ZipWriter::add(std::string name, std::string content) {
    entries_.emplace_back(std::move(name), std::move(content));
}

vorn::Bytes ZipWriter::finish() const {
    // The system's zip library at times finds a new archive in memory read-only when two
    // threads make one at once.
    static std::mutex one_at_a_time;
    const std::lock_guard lock(one_at_a_time);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(buffer != nullptr);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    check(archive != nullptr);
    zip_error_fini(&error);
    // The buffer outlives the archive, whose closing writes into it.
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries_) {
        // The content is not copied here but read when the archive is closed, so the entries must
        // stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        check(source != nullptr);
        // Without the overwrite flag a name already in the archive is refused, so names must be
        // unique.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        if (index < 0) zip_source_free(source);
        check(index >= 0);
        const auto entry = static_cast<zip_uint64_t>(index);
        check(zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 0) == 0);
        check(zip_file_set_dostime(archive, entry, epoch_time, epoch_date, 0) == 0);
        // The Unix mode sits in the upper 16 bits of the external attributes.
        check(zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX,
                                               regular_file_0644 << 16) == 0);
    }
    check(zip_close(archive) == 0);

    zip_stat_t stat;
    zip_stat_init(&stat);
    check(zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE));
    vorn::Bytes bytes(stat.size);
    check(zip_source_open(buffer) == 0);
    check(zip_source_read(buffer, bytes.data(), bytes.size()) ==
          static_cast<zip_int64_t>(bytes.size()));
    zip_source_close(buffer);
    // Gives back the reference taken by zip_source_keep; closing the archive gave up the other.
    zip_source_free(buffer);
    return bytes;
}

}  // namespace penloft::core::storage
