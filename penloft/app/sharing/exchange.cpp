/*
 * Moves edits and carets between the open views of one document and the link to its server. A
 * local change enters through on_view_changed, which compares version vectors, exports to each
 * view what it lacks, and ends in send_to_server; a server's edit enters through on_link_event and
 * is applied to each open view by take_server_edit. The share's `sent` version ties the two
 * directions together: it decides what goes up next, so each path that hands over or takes edits
 * must move it. Views are held weakly, so closed windows are pruned before the list is walked.
 */
#include "penloft/app/sharing/exchange.h"

#include <compare>
#include <cstdio>

#include "penloft/core/storage/file_name.h"
#include "vorn/common/cursor.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"

namespace penloft::app::sharing {

namespace {

constexpr std::string_view separator = " \u00b7 ";

// Whether `have` lacks some of `want`: it is behind it or beside it.
bool lacks(const vorn::VersionVector& have, const vorn::VersionVector& want) {
    // Versions are only partly ordered: with a at 3 and b at 1 against a at 2 and b at 2, neither
    // contains the other, and each side has something to send.
    const auto order = have.partial_cmp(want);
    return order == std::partial_ordering::less || order == std::partial_ordering::unordered;
}

// Whether `bytes` carry changes of `peer` past `have`. A scratch document takes the bytes, so
// that the peers of changes still waiting for others are known too.
bool carries_new_changes_of(vorn::ByteSpan bytes, vorn::PeerID peer, const vorn::VersionVector& have) {
    const vorn::VornDoc scratch = vorn::VornDoc::new_doc();
    auto status = vorn::import(scratch, bytes);
    // Bytes that cannot be imported count as carrying nothing here; the caller goes on to
    // apply_remote, whose error path reports them.
    if (!status) return false;
    const auto past = [&](const vorn::VersionRange& range) {
        const auto found = range.find(peer);
        // An end equal to the known counter is a repeat, not news: with 5 known, a range ending at
        // 5 passes and one ending at 8 is flagged.
        return found != range.end() && found->second.end > have.get_or_zero(peer);
    };
    return past(status->success) || (status->pending && past(*status->pending));
}

// The server's edit counts as sent, so it is not pushed back; what this document wrote while
// taking it (another writer's words placed again in text it moved) does not: every later edit
// builds on those changes, and the other writers would hold those edits back without them.
// The edit itself carries no change of this peer's, or it was refused as forged.
vorn::VersionVector sent_after_server_edit(const core::Peer& peer,
                                           const std::optional<vorn::VersionVector>& sent_before) {
    vorn::VersionVector sent = peer.version_vector();
    const vorn::PeerID own = peer.doc().peer_id();
    // This peer's own counter stays where it was before the edit. If 4 was sent and taking the
    // edit moved the document to 6, `sent` keeps 4, so the next send_to_server exports the changes
    // from 4 on.
    const vorn::Counter own_sent = sent_before ? sent_before->get_or_zero(own) : 0;
    if (own_sent > 0) {
        sent.set(own, own_sent);
    } else {
        sent.remove(own);
    }
    return sent;
}

}  // namespace

void print_to_stderr(std::string_view line) {
    // A string_view need not end in a null byte, so the length is passed as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::string file_kept_notice(const std::filesystem::path& copy) {
    return "; its file as it was is kept beside it as \u201c" + core::storage::path_file_name(copy) +
           "\u201d";
}

std::string file_not_kept_notice(const std::error_code& error) {
    return "; its file as it was could not be kept beside it (" + error.message() + ")";
}

Exchange::Exchange(std::function<void(std::string_view)> print) : print_(std::move(print)) {}

bool Exchange::WindowEntry::live() const {
    auto shown = view.lock();
    // A view can outlive its window, so a successful lock is not enough; the history is null once
    // the window has closed.
    return shown && shown->window_history() != nullptr;
}

void Exchange::add_window(ui::EntityId window, std::weak_ptr<ExchangeView> view) {
    for (auto& entry : windows_) {
        if (entry.window == window) {
            // Replacing in place keeps the window's position, on which first_live_view and the
            // order of live_views depend.
            entry.view = std::move(view);
            return;
        }
    }
    windows_.push_back(WindowEntry{window, std::move(view)});
}

void Exchange::prune_windows() {
    std::erase_if(windows_, [](const WindowEntry& entry) { return !entry.live(); });
}

std::vector<std::shared_ptr<ExchangeView>> Exchange::live_views() const {
    std::vector<std::shared_ptr<ExchangeView>> views;
    for (const auto& entry : windows_) {
        if (auto view = entry.view.lock()) views.push_back(std::move(view));
    }
    return views;
}

std::shared_ptr<ExchangeView> Exchange::first_live_view() {
    for (const auto& entry : windows_) {
        if (entry.live()) return entry.view.lock();
    }
    return nullptr;
}

void Exchange::on_view_changed(const std::shared_ptr<ExchangeView>& changed,
                               ui::Context<Exchange>& cx) {
    // live_views only tests that a view still exists, so entries of closed windows have to go
    // first.
    prune_windows();
    core::Peer& source = changed->session().peer();
    const vorn::VersionVector source_version = source.version_vector();
    const vorn::Frontiers source_frontiers = source.doc().state_frontiers();
    const core::History* source_history = changed->window_history();
    for (const auto& receiver : live_views()) {
        if (receiver == changed) continue;
        core::Session& session = receiver->session();
        const vorn::VersionVector version = session.peer().version_vector();
        // This test also ends the relay: refresh makes the receiver report a change of its own,
        // and by then the views that took the edit lack nothing.
        if (!lacks(version, source_version)) continue;
        auto bytes = vorn::export_(source.doc(), vorn::ExportMode::updates(version));
        if (!bytes) {
            print_("penloft: could not send an edit to another window: " + bytes.error().message());
            continue;
        }
        // Windows standing on the same path show the same version; any other keeps its own.
        const core::History* history = receiver->window_history();
        const bool same_path = source_history && history &&
                               source_history->current_path() == history->current_path();
        // The frontiers name the version the receiver shows after the import. On another history
        // path it stays at what it shows now, though its document still gains the edits.
        std::optional<vorn::Frontiers> frontiers =
            same_path ? source_frontiers : session.peer().doc().state_frontiers();
        // Both follow their latest version and each holds edits the other lacks: the sender's
        // version would hide the receiver's own typing, so the receiver shows where both meet.
        if (same_path && version.partial_cmp(source_version) == std::partial_ordering::unordered &&
            !source.doc().is_detached() && !session.peer().doc().is_detached()) {
            frontiers.reset();
        }
        if (auto taken = session.apply_remote(*bytes, frontiers); !taken) {
            print_("penloft: could not take an edit from another window: " + taken.error().message());
            continue;
        }
        receiver->refresh();
    }
    // The server comes after the windows, and a failure in one window above only skips that
    // window, so the edit still goes up.
    send_to_server(*changed, cx);
}

void Exchange::on_caret_moved(const std::shared_ptr<ExchangeView>& view, ui::Context<Exchange>& cx) {
    if (!share_) return;
    core::Session& session = view->session();
    const auto& position = session.caret();
    if (!position) return;
    const Caret caret{position->node, position->offset};
    // The last caret belongs to the share, not to a view, so the same position reported by a
    // second window is not sent again.
    if (share_->last_caret == caret) return;
    auto cursor = session.peer().cursor_at(*position, session.caret_forward());
    if (!cursor) return;
    // Recorded only once a cursor exists, so a position that gave none is tried again at the next
    // report.
    share_->last_caret = caret;
    share_->link.update(cx.app(), [&](Link& link, ui::Context<Link>& link_cx) {
        link.send_cursor(cursor->to_bytes(), link_cx);
    });
}

void Exchange::start_share(ui::Entity<Link> link, ui::Context<Exchange>& cx) {
    auto view = first_live_view();
    if (!view) return;
    const core::Peer& peer = view->session().peer();
    // The version is read next to the snapshot with no edit between them, so it names what the
    // snapshot holds, and later sends start right after it.
    const vorn::VersionVector version = peer.version_vector();
    auto snapshot = vorn::export_(peer.doc(), vorn::ExportMode::snapshot());
    attach_link(link, version, cx);
    if (!snapshot) {
        set_notice("an edit could not be sent to the server", cx);
        return;
    }
    link.update(cx.app(), [&](Link& state, ui::Context<Link>& link_cx) {
        state.send_edit(std::move(*snapshot), link_cx);
    });
}

void Exchange::attach_link(ui::Entity<Link> link, std::optional<vorn::VersionVector> sent,
                           ui::Context<Exchange>& cx) {
    // The subscriptions end when their handles are dropped, so they are stored in the share and
    // live as long as it does.
    auto subscription = cx.subscribe<LinkEvent>(
        link, [](Exchange& exchange, const ui::Entity<Link>&, const LinkEvent& event,
                 ui::Context<Exchange>& exchange_cx) { exchange.on_link_event(event, exchange_cx); });
    const auto relay = [](Exchange&, const auto&, ui::Context<Exchange>& exchange_cx) {
        exchange_cx.notify();
    };
    auto link_changes = cx.observe(link, relay);
    auto socket_changes = cx.observe(link.read(cx.app()).socket(), relay);
    // The values follow the field order of ShareState, so a field added or moved there must be
    // matched here. An earlier share is replaced whole, with its caret, notice and cursors.
    share_.emplace(ShareState{std::nullopt, std::nullopt, std::move(link), std::move(sent),
                              std::move(subscription), std::move(link_changes),
                              std::move(socket_changes), std::nullopt, {}});
    cx.notify();
}

void Exchange::send_to_server(ExchangeView& view, ui::Context<Exchange>& cx) {
    if (!share_ || !share_->sent) return;
    const core::Peer& peer = view.session().peer();
    vorn::VersionVector version = peer.version_vector();
    // Nothing new means no frame: a caret move or a change that came from the server and is
    // already counted in `sent` stops here.
    if (!lacks(*share_->sent, version)) return;
    auto bytes = vorn::export_(peer.doc(), vorn::ExportMode::updates(*share_->sent));
    if (!bytes) {
        set_notice("an edit could not be sent to the server: " + bytes.error().message(), cx);
        return;
    }
    // `sent` advances when the link takes the edit, not when the server confirms it; edits still
    // waiting are the link's to keep. A failed export returns earlier and leaves `sent` alone, so
    // the next call covers the same changes again.
    share_->sent = std::move(version);
    share_->link.update(cx.app(), [&](Link& link, ui::Context<Link>& link_cx) {
        link.send_edit(std::move(*bytes), link_cx);
    });
}

void Exchange::set_notice(std::string text, ui::Context<Exchange>& cx) {
    print_("penloft: " + text);
    if (share_) share_->notice = std::move(text);
    cx.notify();
}

void Exchange::on_link_event(const LinkEvent& event, ui::Context<Exchange>& cx) {
    if (const auto* edit = std::get_if<ServerEdit>(&event)) {
        take_server_edit(*edit, cx);
    } else if (const auto* page = std::get_if<CatchUpPage>(&event)) {
        if (share_) {
            share_->page = *page;
            share_->notice.reset();
        }
        cx.notify();
    } else if (const auto* cursor = std::get_if<RemoteCursor>(&event)) {
        show_cursor(*cursor);
    } else if (const auto* gone = std::get_if<RemoteCursorGone>(&event)) {
        if (share_) share_->cursors.erase(gone->sender);
        prune_windows();
        for (const auto& view : live_views()) view->remove_remote_cursor(gone->sender);
    } else {
        set_notice(std::get<LinkNotice>(event).text, cx);
    }
}

void Exchange::take_server_edit(const ServerEdit& edit, ui::Context<Exchange>& cx) {
    if (!share_) return;
    // A handle of its own lets the last step reach the link without going through share_ again.
    const ui::Entity<Link> link = share_->link;
    // Sequence numbers make delivery repeatable: with 7 as the last one taken, a second 7 is
    // dropped and 8 goes on.
    if (edit.seq <= link.read(cx.app()).last_seq()) return;
    // Local edits not yet handed over go up before the server's edit changes the document.
    if (auto first = first_live_view()) send_to_server(*first, cx);
    prune_windows();
    const auto views = live_views();
    // With no view to take it, the edit is left uncounted: the last sequence number does not move.
    if (views.empty()) return;
    // Each view writes under its own peer, so all of them are checked before any takes the edit; a
    // refusal then leaves no window changed.
    for (const auto& view : views) {
        const core::Peer& own = view->session().peer();
        if (carries_new_changes_of(edit.bytes, own.doc().peer_id(), own.version_vector())) {
            if (last_server_edit_line_ != forged_edit_notice) set_notice(std::string(forged_edit_notice), cx);
            last_server_edit_line_ = std::string(forged_edit_notice);
            return;
        }
    }
    const uint64_t length_before = views.front()->session().projection()->len;
    // One view's failure does not keep the edit from the others, but it does keep the sequence
    // number from rising, so the same edit is not dropped as a repeat if it comes again.
    bool failed = false;
    for (const auto& view : views) {
        if (auto taken = view->session().apply_remote(edit.bytes, std::nullopt); !taken) {
            say_about_server_edit("penloft: could not take an edit from the server: " + taken.error().message());
            failed = true;
            continue;
        }
        view->refresh();
    }
    if (failed) return;
    // A success ends the run of repeats, so the same error later is said anew.
    last_server_edit_line_.reset();
    const uint64_t length_after = views.front()->session().projection()->len;
    // From a length of 200, a drop to 99 gives the notice and a drop to 100 does not. The file is
    // kept now, before a save can write the shortened document over it.
    if (length_before >= removed_most_least_length && length_after < length_before / 2) {
        std::string notice(removed_most_notice);
        if (auto kept = views.front()->keep_file())
            notice += *kept ? file_kept_notice(**kept) : file_not_kept_notice(kept->error());
        set_notice(std::move(notice), cx);
    }
    // For a window that joined, `sent` was none until now; giving it a value is what lets
    // takes_typing turn true.
    if (share_) share_->sent = sent_after_server_edit(views.front()->session().peer(), share_->sent);
    link.update(cx.app(), [&](Link& state, ui::Context<Link>& link_cx) {
        state.raise_last_seq(edit.seq, link_cx);
    });
    cx.notify();
}

void Exchange::say_about_server_edit(std::string line) {
    if (last_server_edit_line_ == line) return;
    print_(line);
    last_server_edit_line_ = std::move(line);
}

void Exchange::show_cursor(const RemoteCursor& remote) {
    if (!share_ || remote.bytes.size() < 16) return;
    core::Ulid node;
    // The first 16 bytes are the node's id, highest byte first: 0x01 then 0x02 build 0x0102. What
    // follows is the encoded cursor within that node.
    for (size_t i = 0; i < 8; ++i) node.hi = (node.hi << 8) | remote.bytes[i];
    for (size_t i = 8; i < 16; ++i) node.lo = (node.lo << 8) | remote.bytes[i];
    auto cursor = vorn::Cursor::decode(vorn::ByteSpan(remote.bytes).subspan(16));
    // Bytes that do not decode leave before the sender is recorded, so they never use up one of
    // the limited places.
    if (!cursor) return;
    auto& shown = share_->cursors;
    if (!shown.contains(remote.sender)) {
        // At the limit a new sender is ignored until another one leaves, while those already shown
        // keep moving.
        if (shown.size() >= max_remote_cursors) return;
        shown.insert(remote.sender);
    }
    prune_windows();
    const core::NodeCursor at{*cursor, node};
    for (const auto& view : live_views()) view->set_remote_cursor(remote.sender, at);
}

std::optional<std::string> Exchange::status_text(const ui::App& app) const {
    // The parts keep a fixed order: id, socket state, waiting for the document, queue length,
    // notice. With two edits queued and no notice the line ends in "2 edits waiting to go up".
    if (!share_) return std::nullopt;
    const Link& link = share_->link.read(app);
    std::string text = "shared as " + link.id();
    text += separator;
    text += state_text(link.socket().read(app).state());
    if (!share_->sent) {
        text += separator;
        text += "waiting for the penloft";
    }
    const size_t waiting = link.waiting().size();
    if (waiting == 1) {
        text += separator;
        text += "1 edit waiting to go up";
    } else if (waiting > 1) {
        text += separator;
        text += std::to_string(waiting) + " edits waiting to go up";
    }
    if (share_->notice) {
        text += separator;
        text += *share_->notice;
    }
    return text;
}

}  // namespace penloft::app::sharing
