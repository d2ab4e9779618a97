// Exchange: the hub of one document open in one or more windows, each with its own session and
// engine document. When one view changes it sends every other view exactly the engine updates it
// lacks; when the document is shared it also holds the share: the link, the version already
// handed to the link, the caret last sent to collaborators, the last catch-up page and the last
// notice, and it applies the server's edits to every open view. An entity on the main thread;
// each window of the document holds its handle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "penloft/app/sharing/exchange_view.h"
#include "penloft/app/sharing/link.h"
#include "ui/core/app.h"
#include "vorn/common/version.h"

namespace penloft::app::sharing {

struct Caret {
    core::Ulid node;
    uint64_t offset = 0;
    bool operator==(const Caret&) const = default;
};

// The share half of the exchange; present while the document is shared.
struct ShareState {
    std::optional<Caret> last_caret;
    std::optional<CatchUpPage> page;
    ui::Entity<Link> link;
    // The version whose edits have all gone to the link; none while a joining window still waits
    // for the document.
    std::optional<vorn::VersionVector> sent;
    ui::Subscription subscription;
    // The status line reads the link's queue and its socket's state: their changes are the
    // exchange's too.
    ui::Subscription link_changes;
    ui::Subscription socket_changes;
    std::optional<std::string> notice;
    // Collaborators whose carets are shown.
    std::set<std::string> cursors;
};

// Shown when the server sends changes written under one of this document's own windows: no
// one else writes as them, so the edit is forged and refused.
inline constexpr std::string_view forged_edit_notice =
    "the server sent an edit made out to be this window's own; it was refused";

// Shown when one edit from the server leaves less than half of a document of some length,
// followed by where the document's file was kept before the next save writes over it.
inline constexpr std::string_view removed_most_notice = "an edit from the server removed most of the penloft";
// Documents shorter than this may be cleared without a notice.
inline constexpr uint64_t removed_most_least_length = 200;
// "; its file as it was is kept beside it as “{copy}”"
std::string file_kept_notice(const std::filesystem::path& copy);
// "; its file as it was could not be kept beside it ({error})"
std::string file_not_kept_notice(const std::error_code& error);

// No more collaborators' carets than this are shown.
inline constexpr size_t max_remote_cursors = 32;

class Exchange {
public:
    // `print` takes each line meant for standard error; the program's writes it there.
    explicit Exchange(std::function<void(std::string_view)> print);

    // --- Windows ---
    // Registers a window's view; building the same window again replaces its entry.
    void add_window(ui::EntityId window, std::weak_ptr<ExchangeView> view);
    // Drops the entries of closed windows, keeping the order of the rest.
    void prune_windows();
    // The views still open, in the order their windows were added.
    std::vector<std::shared_ptr<ExchangeView>> live_views() const;

    // --- What the views report ---
    // Relays the change to every other view that lacks it, then to the server when shared.
    void on_view_changed(const std::shared_ptr<ExchangeView>& view, ui::Context<Exchange>& cx);
    // Sends the view's caret to collaborators when it moved.
    void on_caret_moved(const std::shared_ptr<ExchangeView>& view, ui::Context<Exchange>& cx);

    // --- Sharing ---
    // The share command's part: attaches the link with the first open view's version and queues
    // a snapshot of the document.
    void start_share(ui::Entity<Link> link, ui::Context<Exchange>& cx);
    // Makes the link the document's share; `sent` none for a window that joins a share and waits
    // for the document.
    void attach_link(ui::Entity<Link> link, std::optional<vorn::VersionVector> sent,
                     ui::Context<Exchange>& cx);
    void on_link_event(const LinkEvent& event, ui::Context<Exchange>& cx);
    // Hands the view's edits made since `sent` to the link.
    void send_to_server(ExchangeView& view, ui::Context<Exchange>& cx);
    // Prints "penloft: " and the text, and shows it at the end of the status line while shared.
    void set_notice(std::string text, ui::Context<Exchange>& cx);

    const std::optional<ShareState>& share() const { return share_; }
    // The share's status line; none when the document is not shared. The exchange's observers
    // hear of every change to it.
    std::optional<std::string> status_text(const ui::App& app) const;
    // A window that joined a share takes no typing until the document has arrived, since what
    // it typed before could never be sent.
    bool takes_typing() const { return !share_ || share_->sent.has_value(); }

private:
    struct WindowEntry {
        ui::EntityId window;
        std::weak_ptr<ExchangeView> view;
        bool live() const;
    };

    void take_server_edit(const ServerEdit& edit, ui::Context<Exchange>& cx);
    void show_cursor(const RemoteCursor& cursor);
    std::shared_ptr<ExchangeView> first_live_view();

    // Says the line unless it was the last one said about the server's edits: a server that
    // keeps sending the same bad edit is reported once.
    void say_about_server_edit(std::string line);

    std::function<void(std::string_view)> print_;
    std::optional<std::string> last_server_edit_line_;
    std::vector<WindowEntry> windows_;
    std::optional<ShareState> share_;
};

// Writes each line to standard error.
void print_to_stderr(std::string_view line);

}  // namespace penloft::app::sharing
