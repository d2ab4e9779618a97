/*
 * Reads small files whole and replaces them by writing a hidden sibling and renaming it into
 * place. Replacement runs either on the caller's thread or through one background writer. The
 * writer keeps a map from path to newest text; its thread takes one entry at a time, lets go of
 * the mutex and calls the same direct replacement. Handing over, flushing and stopping meet on one
 * mutex and one condition variable.
 */
#include "penloft/app/updates/small_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "penloft/app/updates/uuid.h"
#include "penloft/core/storage/read_file.h"

namespace penloft::app::updates {

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    auto bytes = core::storage::read_regular_file(path, kMostSmallFileBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::error_code replace_small_file(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // The sibling sits in the target's own folder because rename cannot cross file systems. For
    // "updates.json" it is ".updates.json.<uuid>.writing", the random part keeping two
    // simultaneous writers apart.
    const std::filesystem::path sibling =
        path.parent_path() /
        fmt::format(".{}.{}.writing", path.filename().string(), to_string(random_uuid()));
    // An error from creating the folders is not returned by itself; a folder that is still missing
    // makes this open fail, and that errno is reported.
    const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::system_category()};
    std::string_view rest = text;
    // A write may take fewer bytes than offered, so the loop goes on with what is left. Empty text
    // skips it and yields an empty file.
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written sets no errno, so it is reported as EIO instead of looping forever.
        if (n <= 0) {
            error = std::error_code(n < 0 ? errno : EIO, std::system_category());
            ::close(fd);
            ::unlink(sibling.c_str());
            return error;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    // The rename runs only after a successful close, since close can report a late write error.
    // errno is saved before unlink can overwrite it.
    if (::close(fd) != 0 || ::rename(sibling.c_str(), path.c_str()) != 0) {
        error = std::error_code(errno, std::system_category());
        ::unlink(sibling.c_str());
        return error;
    }
    return {};
}

namespace {

// One writer thread for the process, started at the first hand-over and joined at exit after
// it has written what is pending.
class SmallFileWriter {
public:
    ~SmallFileWriter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void hand_over(const std::filesystem::path& path, std::string text) {
        {
            std::lock_guard lock(mutex_);
            pending_[path] = std::move(text);
            // Started under the mutex, so two first callers cannot both start a thread.
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        changed_.notify_all();
    }

    void flush() {
        std::unique_lock lock(mutex_);
        // An entry leaves the map before it is written, so an empty map alone does not mean the
        // last text is on disk; writing_ covers that gap.
        changed_.wait(lock, [this] { return pending_.empty() && !writing_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            // Stopping ends the loop only once the map is empty, which is how pending texts still
            // get written at exit.
            if (pending_.empty()) return;
            // Entries go out in path order, not in the order of hand-over. Text handed over for
            // this path from here on makes a new entry and is written afterwards.
            auto next = pending_.extract(pending_.begin());
            writing_ = true;
            // Unlocked during the disk work, so hand_over does not wait for it.
            lock.unlock();
            (void)replace_small_file(next.key(), next.mapped());
            lock.lock();
            writing_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::filesystem::path, std::string> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

SmallFileWriter& small_file_writer() {
    static SmallFileWriter writer;
    return writer;
}

}  // namespace

void replace_small_file_later(const std::filesystem::path& path, std::string text) {
    small_file_writer().hand_over(path, std::move(text));
}

void flush_small_files() {
    small_file_writer().flush();
}

}  // namespace penloft::app::updates
