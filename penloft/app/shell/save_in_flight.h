// A window's save whose file is being written on a worker thread: the prepared save, what the
// file will hold of the engine history, and the write's outcome once it ends. write() runs once,
// on the worker; the rest is the main thread's, which may also wait for the write to end (a
// window that closes, another save on the same document).
#pragma once

#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>

#include "penloft/shared/document/prepared_save.h"
#include "vorn/common/version.h"

namespace penloft::app::shell {

class SaveInFlight {
public:
    SaveInFlight(shared::document::PreparedSave save, vorn::VersionVector engine_version,
                 bool counts_as_saved)
        : save_(std::move(save)),
          engine_version_(std::move(engine_version)),
          counts_as_saved_(counts_as_saved) {}

    // The worker's part: encodes and writes the file, then wakes whoever waits.
    void write() {
        auto written = shared::document::write_prepared(save_);
        const std::lock_guard lock(mutex_);
        outcome_ = std::move(written);
        ended_.notify_all();
    }
    // Blocks until write() has ended; answers its outcome.
    const std::expected<void, shared::document::SaveError>& wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return outcome_.has_value(); });
        return *outcome_;
    }

    shared::document::PreparedSave& save() { return save_; }
    // What of the engine history the file holds once written; empty for a file without it.
    const vorn::VersionVector& engine_version() const { return engine_version_; }
    // Whether the save is one the usage tally counts (edits saved, or another file).
    bool counts_as_saved() const { return counts_as_saved_; }
    // Another window on the document wrote the file after this write ended: its record, not
    // this one, says what the file holds.
    void supersede() { superseded_ = true; }
    bool superseded() const { return superseded_; }

private:
    shared::document::PreparedSave save_;
    vorn::VersionVector engine_version_;
    bool counts_as_saved_;
    bool superseded_ = false;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<std::expected<void, shared::document::SaveError>> outcome_;
};

}  // namespace penloft::app::shell
