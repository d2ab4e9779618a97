// Opening the alternatives popup for the choice point at the caret, and wiring its list to the
// view: a selected row previews its take, a confirmed row puts it in use, a cancelled list
// closes the popup as Escape does.
#include <array>

#include "penloft/canvas/document/alternatives_popup.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/alternatives/entries.h"

namespace penloft::canvas::document {

namespace {

using alternatives::AlternativesPopup;

// The entry a list row shows, whatever the search kept.
std::optional<size_t> entry_of(const PopupState& popup, size_t row, ui::App& app) {
    // The popup maps the row to its entry, because a search can make row numbers differ from entry
    // indices.
    if (!popup.popup) return std::nullopt;
    return popup.popup->read(app).entry_of_row(app, row);
}

}  // namespace

// Collects the takes of the choice point, builds the popup from them, subscribes to its list, and
// stores the state last. It opens nothing when the caret is at no choice point or there are no
// entries.
void DocumentView::open_alternatives(ui::Window& window, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const auto at = session_.alt_at_caret();
    if (!at) return;
    const core::Document& document = session_.document();
    marks::PopupEntries entries;
    entries.entries =
        shared::alternatives::entries(document.root, document.configuration, document.marks, at->alt);
    if (entries.entries.empty()) return;

    const size_t initial = alternatives::initial_entry(*shown(), at->alt, entries.entries.size());
    PopupState state;
    state.alternative = at->alt;
    state.anchor = alternatives::popup_anchor(*geometry_, at->alt);
    // Nothing is previewed differently yet, so both start at the same entry.
    state.current = state.previewed = initial;
    // The takes and spelling ranges are filled in step with the entries, so one index means the
    // same entry in all three. An entry without text, or with spelling off, gets empty ranges to
    // keep that so.
    for (const auto& entry : entries.entries) {
        state.entries.push_back(entry.take);
        entries.misspelt.push_back(spelling_ && entry.text ? checker_->check(*entry.text)
                                                           : SpellRanges{});
    }
    // The entries are moved into the popup here, so nothing below may read them; the state keeps
    // its own list of takes.
    auto popup = AlternativesPopup::make(cx.app(), std::move(entries), initial, style_);
    const ui::Entity<ui::List> list = popup.read(cx.app()).list();
    // Each handler checks popup_ first: it is set only at the end of this method, and an event may
    // also arrive after the popup has closed.
    ui::Subscription selected = cx.subscribe<ui::ListSelected>(
        list, [](DocumentView& self, const ui::Entity<ui::List>&, const ui::ListSelected& event,
                 ui::Context<DocumentView>& view_cx) {
            if (!self.popup_) return;
            if (const auto entry = entry_of(*self.popup_, event.index, view_cx.app()))
                self.preview_take(*entry, view_cx);
        });
    ui::Subscription confirmed = cx.subscribe<ui::ListConfirmed>(
        list, [](DocumentView& self, const ui::Entity<ui::List>&, const ui::ListConfirmed& event,
                 ui::Context<DocumentView>& view_cx) {
            if (!self.popup_) return;
            if (const auto entry = entry_of(*self.popup_, event.index, view_cx.app()))
                self.confirm_take(*entry, view_cx);
        });
    // This one is subscribed with the window because escape needs it.
    ui::Subscription cancelled = cx.subscribe_in<ui::ListCancelled>(
        list, window.id(),
        [](DocumentView& self, const ui::Entity<ui::List>&, const ui::ListCancelled&,
           ui::Window& in, ui::Context<DocumentView>& view_cx) {
            if (self.popup_) self.escape(in, view_cx);
        });
    // Joins the three subscriptions into one, whose callback resets them all, so the state has a
    // single member to release. The lambda is mutable because it assigns to its captured array.
    state.list_events = ui::Subscription(
        [events = std::array{std::move(selected), std::move(confirmed), std::move(cancelled)}]() mutable {
            for (ui::Subscription& event : events)
                event = ui::Subscription();
        });
    state.popup = std::move(popup);

    // Focus moves to the list so that key presses go there and not to the document.
    list.read(cx.app()).focus_handle(cx.app()).focus(window.focus());
    active_alt_ = at->alt;
    popup_ = std::move(state);
    cx.notify();
    cx.emit(ViewEvent::PopupOpened);
}

ui::AnyElement DocumentView::popup_host(ui::Context<DocumentView>&) const {
    // Reads popup_ and the popup inside it without a check, so it may be called only while the
    // popup is open.
    return alternatives::popup_host(*popup_->popup, popup_->anchor, style_.palette);
}

}  // namespace penloft::canvas::document
