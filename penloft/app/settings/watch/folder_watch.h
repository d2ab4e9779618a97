// Changes in one folder, not recursively, reported on the main thread's event loop: any file
// made, written, removed or renamed there. inotify on the folder, read when the loop finds it
// ready; a watcher on the folder's entries alone would miss a file rewritten in place. Main
// thread only, inside a running Qt application.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace penloft::app::settings::watch {

class FolderWatch {
public:
    // `changed` runs once for each batch of notifications read; the system's description when
    // the folder cannot be watched.
    [[nodiscard]] static std::expected<std::unique_ptr<FolderWatch>, std::string> start(
        const std::filesystem::path& folder, std::function<void()> changed);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    // Whether the folder watched was removed or moved away: a folder made again at its path is
    // another folder, which needs a watch of its own.
    bool lost() const;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    struct Inner;
    explicit FolderWatch(std::unique_ptr<Inner> inner);
    std::unique_ptr<Inner> inner_;
};

}  // namespace penloft::app::settings::watch
