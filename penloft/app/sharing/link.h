// Link: ties one document to one channel on the sharing server. It owns the channel's socket,
// takes the join reply as the first page of a catch-up and fetches further pages while the
// server says there are more, pushes the document's local edits one at a time in the order they
// were made, and turns what the server sends into events for the document's exchange. It never
// touches a document: edits come and go as engine export blobs. An entity on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "penloft/app/sharing/socket.h"
#include "penloft/core/model/ulid.h"
#include "ui/core/app.h"
#include "vorn/common/bytes.h"

namespace penloft::app::sharing {

// A local edit waiting to go up. The key names it on the wire for every attempt.
struct PendingEdit {
    core::Ulid key;
    vorn::Bytes bytes;
};

struct CatchUpPage {
    uint64_t max_seq = 0;
    uint64_t since_seq = 0;
    uint64_t to_seq = 0;
    bool more = false;
    bool operator==(const CatchUpPage&) const = default;
};

// An edit from the server with its sequence number.
struct ServerEdit {
    vorn::Bytes bytes;
    uint64_t seq = 0;
};
struct RemoteCursor {
    std::string sender;
    vorn::Bytes bytes;
};
struct RemoteCursorGone {
    std::string sender;
};
// A refusal or failure, worded for the writer.
struct LinkNotice {
    std::string text;
};
using LinkEvent = std::variant<ServerEdit, CatchUpPage, RemoteCursor, RemoteCursorGone, LinkNotice>;

// Pages one join may fetch: a million edits at the server's usual page size.
inline constexpr size_t max_catch_up_pages = 10'000;

// Collaborators' names longer than this are not shown.
inline constexpr size_t max_cursor_name = 64;

class Link : public ui::EventEmitter<LinkEvent> {
public:
    // Opens the socket on "penloft:" + `id` and makes the link around it.
    static ui::Entity<Link> connect(std::string id, ui::App& app);

    const std::string& id() const { return id_; }
    const std::deque<PendingEdit>& waiting() const { return waiting_; }
    uint64_t last_seq() const { return last_seq_; }
    const ui::Entity<Socket>& socket() const { return socket_; }
    bool sending() const { return sending_; }

    // Queues one edit under a fresh key and starts sending when the channel is joined.
    void send_edit(vorn::Bytes bytes, ui::Context<Link>& cx);
    void start_sending(ui::Context<Link>& cx);
    // After the exchange applied the server's edit `seq`: a greater one becomes the last, and the
    // next join asks only for what came after it. The server numbers its edits one by one, so a
    // number past the next one and past every page's max_seq is not taken: an edit numbered
    // 2^64 - 1 would otherwise hide every later one.
    void raise_last_seq(uint64_t seq, ui::Context<Link>& cx);
    // Sends the caret to collaborators when joined; dropped otherwise.
    void send_cursor(vorn::Bytes bytes, ui::Context<Link>& cx);

    // --- The steps of the link's tasks and subscription ---
    void on_server_message(const SocketEvent& event, ui::Context<Link>& cx);
    void take_page(const CatchUpPage& page, ui::Context<Link>& cx);
    void take_fetch_reply(const std::optional<ChannelReply>& reply, ui::Context<Link>& cx);
    // The front edit went up.
    void edit_taken(ui::Context<Link>& cx);
    // The front edit was refused: a notice once per reason, then a retry after the back-off.
    void edit_refused(const Payload& response, ui::Context<Link>& cx);
    void sending_ended() { sending_ = false; }

    Link(std::string id, ui::Entity<Socket> socket) : id_(std::move(id)), socket_(std::move(socket)) {}

private:
    void notice(std::string text, ui::Context<Link>& cx);

    std::string id_;
    std::deque<PendingEdit> waiting_;
    ui::Entity<Socket> socket_;
    uint64_t last_seq_ = 0;
    // The greatest max_seq of the catch-up pages.
    uint64_t page_max_seq_ = 0;
    ui::Subscription subscription_;
    bool sending_ = false;
    // The reasons last given for a refused join and a refused edit, so that a server that keeps
    // refusing is reported once per reason.
    std::optional<std::string> join_refusal_;
    std::optional<std::string> edit_refusal_;
    // Last: their tasks go before the rest of the link.
    ui::Task<void> sender_;
    // The pages fetched since the last join; a server that keeps answering "more" is stopped.
    size_t pages_fetched_ = 0;
    // One catch-up chain per join; a new join's chain replaces the old one.
    ui::Task<void> catch_up_;
};

std::optional<CatchUpPage> read_catch_up_page(const Payload& response);
// A server's reason is shown whole up to this many bytes; a longer one is cut at a character's
// edge and ends in an ellipsis, so that a huge reason cannot hold the status line.
inline constexpr size_t max_reason_bytes = 200;

// The server's "reason", or "for no reason it gave".
std::string reply_reason(const Payload& response);
// The sequence number of an "update:" event's rest: an optional "+", then decimal digits only,
// within 64 bits.
std::optional<uint64_t> parse_seq(std::string_view text);

}  // namespace penloft::app::sharing
