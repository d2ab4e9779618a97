/*
 * Runs the traffic of one shared document over its socket. Socket events enter at
 * on_server_message: a good join reply starts the catch-up, where take_page and take_fetch_reply
 * hand over to each other through a spawned task per page, and also the sending, where link_task
 * pushes the front of waiting_ and waits for its reply before the next. The sending_ flag keeps a
 * second link_task from starting, so start_sending can be called after every new edit and every
 * join. Applied edits come back through raise_last_seq, which sets the payload the next join
 * resumes from.
 */
#include "penloft/app/sharing/link.h"

#include <algorithm>
#include <charconv>

#include "penloft/app/sharing/since_seq.h"
#include "penloft/core/model/clock.h"
#include "ui/core/foreground_executor.h"

namespace penloft::app::sharing {

namespace {

constexpr std::string_view unreadable_page =
    "the server described the penloft in a way this app cannot read";
constexpr std::string_view fetch_failed = "the rest of the penloft could not be fetched";

// Gives null both for a binary payload and for JSON that is not an object, so callers need no
// check of their own. The pointer reaches into `payload` and lives no longer than it.
const Json* json_member(const Payload& payload, std::string_view name) {
    const Json* object = std::get_if<Json>(&payload);
    if (!object || object->kind != Json::Kind::Object) return nullptr;
    for (const auto& [key, value] : object->members()) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::optional<uint64_t> unsigned_member(const Payload& payload, std::string_view name) {
    const Json* value = json_member(payload, name);
    if (!value || value->kind != Json::Kind::UInt) return std::nullopt;
    return value->unsigned_integer;
}

// Sends until the queue is empty or the socket gives no reply. Breaking out clears sending_, so
// that a later start_sending can spawn a new task; the plain co_return is for a link that is gone
// and has no flag left to clear.
ui::Task<void> link_task(ui::WeakEntity<Link> link, ui::AsyncApp app) {
    uint32_t refusals = 0;
    while (true) {
        struct Front {
            core::Ulid key;
            vorn::Bytes bytes;
            ui::Entity<Socket> socket;
        };
        // The front is read afresh on each pass, so edits queued during a wait are picked up. Its
        // bytes are copied because the queue must keep the edit until the server says ok: a lost
        // reply or a refusal sends it again under the same key.
        auto front = link.update(app.app(), [](Link& state, ui::Context<Link>&) -> std::optional<Front> {
            if (state.waiting().empty()) return std::nullopt;
            const PendingEdit& edit = state.waiting().front();
            return Front{edit.key, edit.bytes, state.socket()};
        });
        if (!front) co_return;
        if (!*front) break;
        auto waiter = (*front)->socket.update(app.app(), [&](Socket& socket, ui::Context<Socket>&) {
            return socket.request("update:push:" + (*front)->key.to_string(),
                                  std::move((*front)->bytes));
        });
        if (!waiter) break;
        auto reply = co_await waiter->receive();
        // No reply came, so the edit may or may not have arrived. It stays at the front and goes
        // up again after the next successful join.
        if (!reply) break;
        if (reply->status == "ok") {
            refusals = 0;
            if (!link.update(app.app(), [](Link& state, ui::Context<Link>& cx) { state.edit_taken(cx); })) {
                co_return;
            }
            continue;
        }
        auto refused = link.update(app.app(), [&](Link& state, ui::Context<Link>& cx) {
            state.edit_refused(reply->response, cx);
        });
        if (!refused) co_return;
        // The refused edit stays at the front, since later edits build on it: it is tried again.
        co_await app.foreground().timer(backoff_delay(refusals++));
    }
    (void)link.update(app.app(), [](Link& state, ui::Context<Link>&) { state.sending_ended(); });
}

ui::Task<void> catch_up_task(ui::WeakEntity<Link> link, ui::AsyncApp app, ReplyWaiter waiter) {
    auto reply = co_await waiter.receive();
    // A reset cancels the fetch; the next join asks again from the last applied edit.
    if (!reply) co_return;
    (void)link.update(app.app(), [&](Link& state, ui::Context<Link>& cx) {
        state.take_fetch_reply(*reply, cx);
    });
}

}  // namespace

// "+12" and "12" both give 12. An empty text, "+", "++1", "-1", "12x" and a number above 2^64 - 1
// give nothing, since from_chars must consume the whole text without an error.
std::optional<uint64_t> parse_seq(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.starts_with('-')) {
        return std::nullopt;
    }
    return value;
}

// All four members are required and the numbers must be of kind UInt; one that is absent or of
// another kind makes the whole page unreadable, so no default is mistaken for the server's answer.
std::optional<CatchUpPage> read_catch_up_page(const Payload& response) {
    CatchUpPage page;
    auto max_seq = unsigned_member(response, "max_seq");
    if (!max_seq) return std::nullopt;
    auto since_seq = unsigned_member(response, "since_seq");
    if (!since_seq) return std::nullopt;
    auto to_seq = unsigned_member(response, "to_seq");
    if (!to_seq) return std::nullopt;
    const Json* more = json_member(response, "more");
    if (!more || more->kind != Json::Kind::Bool) return std::nullopt;
    return CatchUpPage{*max_seq, *since_seq, *to_seq, more->boolean};
}

std::string reply_reason(const Payload& response) {
    const Json* reason = json_member(response, "reason");
    if (!reason || reason->kind != Json::Kind::String) return "for no reason it gave";
    std::string_view text = reason->string();
    if (text.size() <= max_reason_bytes) return std::string(text);
    // text[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
    // moves back, so no character is split: with a three-byte character at 199 to 201, the cut
    // goes from 200 to 199 and the character is left out whole.
    size_t cut = max_reason_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "\u2026";
}

ui::Entity<Link> Link::connect(std::string id, ui::App& app) {
    auto socket = Socket::open("penloft:" + id, app);
    return app.new_entity<Link>([&](ui::Context<Link>& cx) {
        Link link(std::move(id), socket);
        link.subscription_ = cx.subscribe<SocketEvent>(
            socket, [](Link& state, const ui::Entity<Socket>&, const SocketEvent& event,
                       ui::Context<Link>& link_cx) { state.on_server_message(event, link_cx); });
        return link;
    });
}

// An edit made before the channel is joined just waits in the queue; the ok join reply calls
// start_sending again.
void Link::send_edit(vorn::Bytes bytes, ui::Context<Link>& cx) {
    waiting_.push_back(PendingEdit{core::clock::system_ulid(), std::move(bytes)});
    cx.notify();
    start_sending(cx);
}

void Link::start_sending(ui::Context<Link>& cx) {
    if (sending_ || waiting_.empty()) return;
    if (socket_.read(cx.app()).state() != SocketState::Joined) return;
    sending_ = true;
    sender_ = cx.spawn([](ui::WeakEntity<Link> self, ui::AsyncApp app) {
        return link_task(std::move(self), std::move(app));
    });
}

void Link::raise_last_seq(uint64_t seq, ui::Context<Link>& cx) {
    // The first test also turns away 0, so seq - 1 cannot wrap. With last_seq_ 5 and page_max_seq_
    // 9, 10 is taken and 11 is not.
    if (seq <= last_seq_ || seq - 1 > std::max(last_seq_, page_max_seq_)) return;
    last_seq_ = seq;
    socket_.update(cx.app(), [seq](Socket& socket, ui::Context<Socket>&) {
        socket.set_join_payload(since_seq_payload(seq));
    });
    cx.notify();
}

void Link::send_cursor(vorn::Bytes bytes, ui::Context<Link>& cx) {
    socket_.update(cx.app(), [&](Socket& socket, ui::Context<Socket>&) {
        socket.push("cursor", std::move(bytes));
    });
}

void Link::notice(std::string text, ui::Context<Link>& cx) {
    cx.emit(LinkEvent(LinkNotice{std::move(text)}));
}

// Handles the join's outcome, an unreachable server and channel messages, in that order; std::get
// at the end relies on ServerMessage being the one alternative left.
void Link::on_server_message(const SocketEvent& event, ui::Context<Link>& cx) {
    if (const auto* reply = std::get_if<JoinReply>(&event)) {
        if (reply->status != "ok") {
            std::string text = "the server would not open this penloft: " + reply_reason(reply->response);
            if (join_refusal_ != text) {
                join_refusal_ = text;
                notice(std::move(text), cx);
            }
            return;
        }
        join_refusal_.reset();
        // The old chain and its count must go before take_page, which may start a new chain and
        // count its first fetch.
        catch_up_ = {};
        pages_fetched_ = 0;
        if (auto page = read_catch_up_page(reply->response)) {
            take_page(*page, cx);
        } else {
            notice(std::string(unreadable_page), cx);
        }
        // Sending starts even when the page could not be read, as local edits do not depend on the
        // catch-up.
        start_sending(cx);
        return;
    }
    if (const auto* unreachable = std::get_if<Unreachable>(&event)) {
        notice("no sharing server answers at " + unreachable->address + "; trying again", cx);
        return;
    }
    const auto& message = std::get<ServerMessage>(event);
    const std::string_view name = message.event;
    if (const auto* bytes = std::get_if<vorn::Bytes>(&message.payload)) {
        if (name.starts_with("update:")) {
            // Both prefixes are seven bytes long, so "update:+12" leaves "+12". An edit whose
            // number does not parse is dropped without a notice.
            if (auto seq = parse_seq(name.substr(7))) cx.emit(LinkEvent(ServerEdit{*bytes, *seq}));
        } else if (name.starts_with("cursor:") && name.size() > 7) {
            std::string_view sender = name.substr(7);
            if (sender.size() <= max_cursor_name) {
                cx.emit(LinkEvent(RemoteCursor{std::string(sender), *bytes}));
            }
        }
        return;
    }
    if (name == "cursor_gone") {
        const Json* sender = json_member(message.payload, "sender");
        if (sender && sender->kind == Json::Kind::String) {
            cx.emit(LinkEvent(RemoteCursorGone{sender->string()}));
        }
    }
}

// Announces the page, then asks for the next one from where this one stopped: a page from 100 to
// 200 with more set leads to a fetch since 200. page_max_seq_ only grows, and is raised before the
// event so that raise_last_seq accepts numbers up to it.
void Link::take_page(const CatchUpPage& page, ui::Context<Link>& cx) {
    page_max_seq_ = std::max(page_max_seq_, page.max_seq);
    cx.emit(LinkEvent(page));
    // A page that does not advance ends the chain even if it claims more, since the next fetch
    // would ask for the same place again.
    if (!page.more || page.since_seq >= page.to_seq) return;
    if (++pages_fetched_ > max_catch_up_pages) {
        notice(std::string(fetch_failed), cx);
        return;
    }
    auto waiter = socket_.update(cx.app(), [&](Socket& socket, ui::Context<Socket>&) {
        return socket.request("updates:fetch", since_seq_payload(page.to_seq));
    });
    if (!waiter) return;
    // The lambda is not mutable, so a waiter captured directly would be const; through the shared
    // pointer it can still be moved out into the task.
    catch_up_ = cx.spawn([waiter = std::make_shared<ReplyWaiter>(std::move(*waiter))](
                             ui::WeakEntity<Link> self, ui::AsyncApp app) {
        return catch_up_task(std::move(self), std::move(app), std::move(*waiter));
    });
}

void Link::take_fetch_reply(const std::optional<ChannelReply>& reply, ui::Context<Link>& cx) {
    if (!reply || reply->status != "ok") {
        notice(std::string(fetch_failed), cx);
        return;
    }
    if (auto page = read_catch_up_page(reply->response)) {
        take_page(*page, cx);
    } else {
        notice(std::string(unreadable_page), cx);
    }
}

// Forgetting the last refusal here means that the same reason, given for a later edit, is reported
// again.
void Link::edit_taken(ui::Context<Link>& cx) {
    if (!waiting_.empty()) waiting_.pop_front();
    edit_refusal_.reset();
    cx.notify();
}

void Link::edit_refused(const Payload& response, ui::Context<Link>& cx) {
    std::string text = "the server would not take an edit: " + reply_reason(response);
    if (edit_refusal_ != text) {
        edit_refusal_ = text;
        notice(std::move(text), cx);
    }
}

}  // namespace penloft::app::sharing
