// The paths the desktop asks the running program to open: what it sends is read into paths
// (absolute paths as they are, file URLs decoded), which wait until start-up installs the
// handler that opens them. Reference counted; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penloft::app::open_files {

// One text of the desktop's request as a path: an absolute path unchanged; a "file://" URL on
// this machine (no host, or "localhost") with an absolute path, percent-decoded to bytes that
// are kept as they are (a file name need not be UTF-8). None for anything else, and for a text
// or a decoded URL that holds a NUL, which would cut the path short.
std::optional<std::string> path_of_request(std::string_view text);

class OpenRequests {
public:
    using Handler = std::function<void(const std::string& path)>;

    static std::shared_ptr<OpenRequests> make() { return std::make_shared<OpenRequests>(); }

    // Replaces any earlier handler. Paths already waiting stay waiting: take them with
    // `take_pending`.
    void set_handler(Handler handler) { handler_ = std::move(handler); }
    std::vector<std::string> take_pending() { return std::exchange(pending_, {}); }
    const std::vector<std::string>& pending() const { return pending_; }

    // Hands `path` to the handler, or keeps it waiting while there is none. A path that
    // arrives while the handler runs is opened after it, not inside it.
    void deliver(std::string path);

private:
    std::vector<std::string> pending_;
    Handler handler_;
    bool handling_ = false;
};

// The platform's callback: every text that reads as a path is delivered, in order; the rest
// are skipped without a message.
void accept(OpenRequests& requests, std::span<const std::string> texts);

}  // namespace penloft::app::open_files
