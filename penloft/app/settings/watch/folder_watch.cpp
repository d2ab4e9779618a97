/*
 * Wraps one inotify descriptor in an object that calls back on the Qt event loop. The loop signals
 * that the descriptor is readable, drain empties it, and the callback then runs once, however many
 * events were waiting. Inner owns the descriptor and the notifier, so destroying the FolderWatch
 * ends the watch.
 */
#include "penloft/app/settings/watch/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <system_error>

namespace penloft::app::settings::watch {

struct FolderWatch::Inner {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> changed;
    bool lost = false;

    ~Inner() {
        // The notifier goes first, so that it never watches a descriptor that is closed or already
        // reused for something else.
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }

    // Reads every pending notification; what they say does not matter, only that they came.
    void drain() {
        // Aligned for inotify_event, since the loop below reads the events in place.
        alignas(inotify_event) std::array<char, 4096> buffer;
        bool any = false;
        while (true) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got > 0) {
                any = true;
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                    if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) lost = true;
                    // Events vary in size: each header is followed by len bytes of name, padding
                    // included.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
                continue;
            }
            // A read broken off by a signal is tried again. The descriptor does not block, so an
            // empty queue ends the loop with EAGAIN.
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        // Runs after the whole queue is read, so lost is already up to date when the callback
        // looks at it.
        if (any && changed) changed();
    }
};

FolderWatch::FolderWatch(std::unique_ptr<Inner> inner) : inner_(std::move(inner)) {}
FolderWatch::~FolderWatch() = default;

bool FolderWatch::lost() const { return inner_->lost; }

std::expected<std::unique_ptr<FolderWatch>, std::string> FolderWatch::start(
    const std::filesystem::path& folder, std::function<void()> changed) {
    if (QCoreApplication::instance() == nullptr) return std::unexpected("there is no event loop to watch from");
    auto inner = std::make_unique<Inner>();
    inner->changed = std::move(changed);
    inner->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inner->fd < 0) return std::unexpected(std::generic_category().message(errno));
    constexpr uint32_t kEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                 IN_ONLYDIR;
    if (::inotify_add_watch(inner->fd, folder.c_str(), kEvents) < 0) {
        return std::unexpected(std::generic_category().message(errno));
    }
    inner->notifier = std::make_unique<QSocketNotifier>(inner->fd, QSocketNotifier::Read);
    // The raw pointer stays good: Inner keeps its heap address when its owner moves, and the
    // connection ends with the notifier that Inner owns.
    Inner* raw = inner.get();
    QObject::connect(inner->notifier.get(), &QSocketNotifier::activated, [raw] { raw->drain(); });
    return std::unique_ptr<FolderWatch>(new FolderWatch(std::move(inner)));
}

}  // namespace penloft::app::settings::watch
