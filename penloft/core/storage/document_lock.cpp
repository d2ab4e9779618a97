#include "penloft/core/storage/document_lock.h"

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "penloft/core/plain_text/chars.h"
#include "vorn/common/bytes.h"

namespace penloft::core::storage {

namespace fs = std::filesystem;

namespace {

// The locks this program holds, by the canonical path of their document.
struct Held {
    std::mutex mutex;
    std::map<fs::path, std::weak_ptr<DocumentLock>> locks;
};

Held& held() {
    static Held instance;
    return instance;
}

fs::path key_of(const fs::path& document) {
    std::error_code ignored;
    fs::path canonical = fs::weakly_canonical(fs::absolute(document, ignored), ignored);
    return canonical.empty() ? document.lexically_normal() : canonical;
}

std::string read_holder(int fd) {
    std::string text(256, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    text = utf8_lossy(vorn::as_bytes(text));
    return text.empty() ? "by someone" : text;
}

// The file the lock is on is still the one its name shows: a holder that let go removed it,
// and a lock on the removed file would guard nothing.
bool still_named(int fd, const fs::path& lock_file) {
    struct stat open_file {};
    struct stat named {};
    if (::fstat(fd, &open_file) != 0 || ::stat(lock_file.c_str(), &named) != 0) return false;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

struct LockTaking {
    static LockOutcome take(const fs::path& document, const fs::path& key) {
        const fs::path lock_file = lock_file_of(key);
        // A holder may let go between the open and the lock; the loop takes the new file.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return {};
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                LockOutcome outcome;
                if (error == EWOULDBLOCK) outcome.held_by = read_holder(fd);
                ::close(fd);
                return outcome;
            }
            if (!still_named(fd, lock_file)) {
                ::close(fd);
                continue;
            }
            const std::string holder = this_holder() + "\n";
            if (::ftruncate(fd, 0) == 0)
                (void)!::pwrite(fd, holder.data(), holder.size(), 0);
            return {std::shared_ptr<DocumentLock>(new DocumentLock(document, lock_file, fd)),
                    std::nullopt};
        }
        return {};
    }
};

DocumentLock::~DocumentLock() {
    // Removed while still held, so that no one takes the lock of a file about to go.
    ::unlink(lock_file_.c_str());
    ::close(fd_);
}

fs::path lock_file_of(const fs::path& document) {
    return document.parent_path() / ("." + document.filename().native() + ".lock");
}

LockOutcome lock_document(const fs::path& document) {
    const fs::path key = key_of(document);
    Held& all = held();
    const std::lock_guard guard(all.mutex);
    if (auto found = all.locks.find(key); found != all.locks.end()) {
        if (auto lock = found->second.lock()) return {std::move(lock), std::nullopt};
    }
    LockOutcome outcome = LockTaking::take(document, key);
    if (outcome.lock) all.locks[key] = outcome.lock;
    return outcome;
}

std::string this_holder() {
    std::string user;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        user = entry->pw_name;
    if (user.empty()) user = fmt::format("user {}", ::getuid());
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "by " + user;
    return fmt::format("by {} on {}", user, host);
}

}  // namespace penloft::core::storage
