// The window's frame cycle and what elements call while it runs, and the mouse and input-method
// input that reaches the elements of the last frame.
#include <algorithm>
#include <variant>

#include "ui/core/app.h"
#include "ui/element/text_measure_cache.h"
#include "ui/text/text_system.h"
#include "ui/window/platform.h"
#include "ui/window/utf16_offsets.h"
#include "ui/window/window.h"

namespace ui {

// The per-frame lists are emptied first, because elements refill them by calling back into the
// window in each phase. The scene and the accessible tree are replaced only near the end, so until
// then scene() and access_tree() answer for the frame before. A window whose root does not render
// has no render_root_ and draws nothing.
void Window::draw() {
    if (!render_root_) return;
    App::UpdateScope scope(app_);
    const Bounds viewport{{}, viewport_size()};

    layout_->clear();
    // No record is being filled until an element begins one, so not_replayable() and the hover
    // notes have nowhere to write at first.
    recording_ = {};
    hitboxes_.clear();
    cursor_requests_.clear();
    mouse_listeners_.clear();
    // Kept for what the render asks about focus: the tree being built is not complete yet.
    drawn_dispatch_tree_ = std::move(dispatch_tree_);
    dispatch_tree_.clear();
    // From here until it is reset after painting, drawn_dispatch_tree() answers the tree moved
    // away above instead of the one being filled.
    drawing_ = true;
    deferred_.clear();
    input_handlers_.clear();
    // Reset before the root renders, so that a request made in any phase of this frame is still
    // set when the end of draw() reads it.
    animation_frame_requested_ = false;
    if (frame_record_) frame_record_->clear();
    // The bottom of the clip stack: content_mask() reads the last entry, and with_content_mask()
    // intersects with it, so the stack must not be empty while elements draw.
    content_masks_ = {ContentMask{viewport}};
    // with_accessible() moves each finished node into the one beneath it, so the window's own node
    // has to lie at the bottom before anything paints.
    access_stack_ = {AccessNode{.accessible = {.role = AccessRole::window,
                                               .name = title(),
                                               .state = {.focusable = false,
                                                         .focused = is_active(),
                                                         .disabled = false,
                                                         .checked = std::nullopt,
                                                         .selected = false,
                                                         .expanded = std::nullopt},
                                               .value = {}},
                                .bounds = viewport,
                                .children = {}}};

    AnyElement root = render_root_(*this, app_);
    const LayoutId root_layout = root.request_layout(*this, app_);
    layout_->compute_layout(root_layout, AvailableSpace::definite(viewport.size.width),
                            AvailableSpace::definite(viewport.size.height));
    root.prepaint(*this, app_);
    // The hitboxes of the root's tree are known only once it has prepainted. Its paint therefore
    // asks about this frame's boxes, while a hover question during its prepaint was answered from
    // the frame before.
    hovered_ = hitboxes_.hit_test(mouse_position_);

    SceneBuilder builder(viewport);
    // Set only while painting: scene_builder() is fatal without it, and with_content_mask() then
    // clips the window's own stack alone. It points at a local, so it is cleared before draw()
    // goes on.
    scene_builder_ = &builder;
    root.paint(*this, app_);
    draw_deferred(app_);
    scene_builder_ = nullptr;
    scene_ = builder.take();
    drawing_ = false;

    // Overlays drawn last may have covered what the mouse is over.
    hovered_ = hitboxes_.hit_test(mouse_position_);
    update_cursor();
    // Closed only after the overlays are drawn, so that state they reached counts as used in this
    // frame.
    element_states_.end_frame();
    text_system_->finish_frame();
    text_measures_->end_frame();
    // Images asked for in this frame become the ones the next frame may take over. One drawn in
    // frame 1 but not in frame 2 is still held during frame 2 and released here at its end.
    previous_images_ = std::move(images_);
    images_.clear();
    // Views no longer drawn stop asking for frames.
    observed_views_ = std::move(drawn_views_);
    drawn_views_.clear();

    platform_window_.present(scene_);
    ++frames_drawn_;
    // The tree goes to the platform only when it differs from the last one sent. A stack of one
    // node means that each element's node has been folded into its parent.
    if (access_stack_.size() == 1 && access_stack_.front() != access_tree_) {
        access_tree_ = std::move(access_stack_.front());
        platform_window_.set_access_tree(access_tree_);
    }
    access_stack_.clear();
    // However many elements asked, one request is made, after this frame was presented.
    if (animation_frame_requested_) refresh();
}

// Turning recording on while it is already on keeps the current record; draw() empties it at the
// start of each frame.
void Window::record_frames(bool on) {
    if (!on) {
        frame_record_.reset();
    } else if (!frame_record_) {
        frame_record_.emplace();
    }
}

// Only an element whose own id is a string is noted, with the string ids above it as its holders.
// For the path "sidebar", 3, "row" it adds "row" held by "sidebar"; the id 3 is passed over.
void Window::note_laid_out(Bounds bounds) {
    if (!frame_record_) return;
    // A replay would leave the record without this frame's boxes.
    not_replayable();
    if (element_id_path_.path.empty()) return;
    const auto* name = std::get_if<std::string>(&element_id_path_.path.back().value);
    if (!name) return;
    std::vector<std::string> holders;
    for (size_t i = 0; i + 1 < element_id_path_.path.size(); ++i) {
        if (const auto* holder = std::get_if<std::string>(&element_id_path_.path[i].value)) {
            holders.push_back(*holder);
        }
    }
    frame_record_->add({.id = *name, .bounds = bounds, .holders = std::move(holders)});
}

void Window::draw_deferred(App& app) {
    if (active_drag_ && active_drag_->preview) {
        // The drag preview joins the list after what the root deferred, so it is drawn over that,
        // held at the same point under the mouse.
        deferred_.push_back(
            {active_drag_->preview(*this, app), mouse_position_ - active_drag_->cursor_offset});
    }
    // Overlays may defer overlays of their own; those come after them, over them.
    for (size_t next = 0; next < deferred_.size(); ++next) {
        // Drawing this element may defer others, which can reallocate the list. The element and
        // its origin are therefore taken out first, and the loop goes by index, not by iterator or
        // reference.
        AnyElement element = std::move(deferred_[next].element);
        const Point origin = deferred_[next].origin;
        const LayoutId layout = element.request_layout(*this, app);
        layout_->compute_layout(layout, AvailableSpace::max_content(),
                                AvailableSpace::max_content());
        with_element_offset(origin, [&] {
            // Hitboxes take their clip from content_masks_ and painting takes its own from the
            // scene builder, so the full viewport is given to both.
            const ContentMask whole{{{}, viewport_size()}};
            content_masks_.push_back(whole);
            element.prepaint(*this, app);
            scene_builder_->with_content_mask(whole, [&] { element.paint(*this, app); });
            content_masks_.pop_back();
        });
    }
}

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children) {
    return layout_->request_layout(style, rem_size_, children);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure) {
    return layout_->request_measured_layout(style, rem_size_, std::move(measure));
}

// The offset is added when the bounds are read, not when the layout is computed, so moved content
// needs no new layout.
Bounds Window::layout_bounds(LayoutId id) const {
    return layout_->layout_bounds(id).offset(element_offset());
}

Size Window::layout_content_size(LayoutId id) const {
    return layout_->content_size(id);
}

void Window::compute_layout(LayoutId root, AvailableSpace width, AvailableSpace height) {
    layout_->compute_layout(root, width, height);
}

LaidOutTree Window::laid_out_tree(LayoutId root) const {
    return layout_->laid_out_tree(root);
}

bool Window::restore_layout(LayoutId root, const LaidOutTree& tree) {
    return layout_->restore_layout(root, tree);
}

uint64_t Window::layout_computations() const {
    return layout_->computations();
}

// The key is the pointer, not the bytes: two buffers with equal contents are decoded separately.
// The cache holds the buffer, so its address cannot be reused for another image while the entry
// lives.
std::shared_ptr<const ImageData> Window::decoded_image(
    const std::shared_ptr<const std::vector<uint8_t>>& source) {
    if (!source) return nullptr;
    if (auto found = images_.find(source); found != images_.end()) return found->second;
    std::shared_ptr<const ImageData> image;
    if (auto kept = previous_images_.find(source); kept != previous_images_.end()) {
        image = kept->second;
    } else if (auto decoded = platform_.decode_image(*source)) {
        image = *decoded;
    }
    // A failed decode is kept as a null image too, so bytes that are no image are not decoded
    // again at every frame that asks for them.
    images_.emplace(source, image);
    return image;
}

SceneBuilder& Window::scene_builder() {
    if (!scene_builder_) fatal("an element painted outside the paint phase");
    return *scene_builder_;
}

Hitbox Window::insert_hitbox(Bounds bounds, HitboxBehavior behavior) {
    return hitboxes_.insert(bounds, content_mask(), behavior);
}

bool Window::hovered_now(HitboxId id) const {
    return std::ranges::find(hovered_, id) != hovered_.end();
}

// Searched from the back, so that of nested groups with the same name the inner one answers. The
// pointer is good only until hover_groups_ changes.
const Hitbox* Window::innermost_hover_group(std::string_view name) const {
    for (auto it = hover_groups_.rbegin(); it != hover_groups_.rend(); ++it) {
        if (it->first == name) return &it->second;
    }
    return nullptr;
}

bool Window::is_hovered(const Hitbox& hitbox) const {
    const bool hovered = hovered_now(hitbox.id);
    note_hover_answer({hitbox.id, {}, hovered});
    return hovered;
}

// The answer is noted under the group's name, without a hitbox id. A name with no enclosing group
// answers false, and that is noted as well.
bool Window::is_group_hovered(std::string_view name) const {
    const Hitbox* group = innermost_hover_group(name);
    const bool hovered = group && hovered_now(group->id);
    note_hover_answer({std::nullopt, std::string(name), hovered});
    return hovered;
}

void Window::note_hover_answer(DrawRecord::HoverAnswer answer) const {
    if (!recording_.record) return;
    // The prepaint reads the last frame's hover, which a replayed paint could not check again.
    if (!recording_.paint) not_replayable();
    recording_.record->hover_answers.push_back(std::move(answer));
}

std::optional<Hitbox> Window::hover_group(std::string_view name) const {
    // Its hitbox is of this frame: a later frame could not ask the same.
    not_replayable();
    const Hitbox* group = innermost_hover_group(name);
    return group ? std::optional<Hitbox>(*group) : std::nullopt;
}

void Window::set_cursor_style(CursorStyle style, const Hitbox& hitbox) {
    cursor_requests_.emplace_back(hitbox.id, style);
}

void Window::update_cursor() {
    cursor_style_ = CursorStyle::Arrow;
    // The last request of the topmost hovered hitbox that made one.
    for (const HitboxId hovered : hovered_) {
        // Searching from the back finds a hitbox's latest request. With hitbox 7 above 3 and the
        // requests 3: A, 7: B, 7: C, the result is C; had 7 asked for nothing, it would be A. When
        // no hovered hitbox asked, the arrow set above stays.
        auto found = std::ranges::find(cursor_requests_.rbegin(), cursor_requests_.rend(), hovered,
                                       &std::pair<HitboxId, CursorStyle>::first);
        if (found != cursor_requests_.rend()) {
            cursor_style_ = found->second;
            break;
        }
    }
    platform_window_.set_cursor_style(cursor_style_);
}

void Window::on_mouse_event(MouseListener listener) {
    // Shared, so that the copy dispatch_mouse() makes of the list is cheap and keeps the listeners
    // alive even if one of them draws and so empties this list.
    mouse_listeners_.push_back(std::make_shared<const MouseListener>(std::move(listener)));
}

void Window::defer_draw(AnyElement element, Point origin) {
    not_replayable();
    deferred_.push_back({std::move(element), origin});
}

void Window::handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler) {
    not_replayable();
    input_handlers_.emplace_back(focus.id(), std::move(handler));
}

// Null when nothing is focused or the focused element registered no handler in the last frame. The
// first handler registered for a focus wins. The list keeps the ownership and draw() empties it,
// so do not keep the pointer across frames.
InputHandler* Window::focused_input_handler() const {
    const std::optional<FocusId> focused = focus_.focused();
    if (!focused) return nullptr;
    for (const auto& [focus, handler] : input_handlers_) {
        if (focus == *focused) return handler.get();
    }
    return nullptr;
}

void Window::start_drag(ActiveDrag drag) {
    active_drag_ = std::move(drag);
    refresh();
}

namespace {

// An event type without a position gives none, and dispatch_mouse() then keeps the last known one.
std::optional<Point> position_of(const InputEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<Point> {
            if constexpr (requires { e.position; }) {
                return e.position;
            } else {
                return std::nullopt;
            }
        },
        event);
}

std::optional<Modifiers> modifiers_of(const InputEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<Modifiers> {
            if constexpr (requires { e.modifiers; }) {
                return e.modifiers;
            } else {
                return std::nullopt;
            }
        },
        event);
}

}  // namespace

void Window::update_hover() {
    auto hovered = hitboxes_.hit_test(mouse_position_);
    // Moving within the same hitboxes changes nothing here, so it asks for no frame.
    if (hovered == hovered_) return;
    hovered_ = std::move(hovered);
    update_cursor();
    // Hover styles and tooltips follow the mouse.
    refresh();
}

// Listeners hear the event in the order they were added, then in reverse. With A added before B
// the calls are A, B, B, A; if B stops the event in the capture pass, the bubble pass does not run
// at all.
void Window::dispatch_mouse(const InputEvent& event) {
    if (auto position = position_of(event)) mouse_position_ = *position;
    if (auto modifiers = modifiers_of(event)) modifiers_ = *modifiers;
    App::UpdateScope scope(app_);
    update_hover();

    // Listeners may draw or add listeners; they run as the frame left them.
    const auto listeners = mouse_listeners_;
    // Both flags belong to one event; left over from the last, they would cut this one short or
    // report its default as already done.
    propagate_ = true;
    default_prevented_ = false;
    for (const auto& listener : listeners) {
        (*listener)(event, DispatchPhase::Capture, *this, app_);
        if (!propagate_) break;
    }
    if (propagate_) {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
            (**it)(event, DispatchPhase::Bubble, *this, app_);
            if (!propagate_) break;
        }
    }
    // A drop, or a drag released where nothing takes it, ends the drag.
    if (std::holds_alternative<MouseUp>(event) && active_drag_) {
        // Dropped only after the listeners ran, so that they can still read the dragged value on
        // the release.
        active_drag_.reset();
        refresh();
    }
    // The preview is drawn at the mouse position, so it needs a frame at each move, even when the
    // hover stays the same.
    if (active_drag_ && std::holds_alternative<MouseMove>(event)) refresh();
}

// Takes only commit and preedit events: std::get below throws for any other kind. With no
// text-taking element focused, the event is dropped.
void Window::dispatch_ime(const InputEvent& event) {
    App::UpdateScope scope(app_);
    InputHandler* handler = focused_input_handler();
    if (!handler) return;
    const auto marked = handler->marked_range(*this, app_);
    if (const auto* commit = std::get_if<ImeCommit>(&event)) {
        handler->replace_text_in_range(marked, commit->text, *this, app_);
        return;
    }
    const auto& preedit = std::get<ImePreedit>(event);
    // An empty preedit ends the composition without a commit, so the text composed so far is
    // removed, if there is any.
    if (preedit.text.empty()) {
        if (marked) handler->replace_text_in_range(marked, "", *this, app_);
        return;
    }
    // The offsets come from the input method: clamp them into the composed text.
    const size_t length = preedit.text.size();
    std::optional<ByteRange> selected;
    if (preedit.selected) {
        // For 5 bytes of text, a selection of 2 to 9 becomes 2 to 5, and one of 7 to 3 becomes an
        // empty one at 5. The start is limited first, because std::clamp needs its lower bound to
        // be no greater than its upper.
        const size_t start = std::min(preedit.selected->start, length);
        selected = ByteRange{start, std::clamp(preedit.selected->end, start, length)};
    } else if (preedit.cursor) {
        const size_t cursor = std::min(*preedit.cursor, length);
        selected = ByteRange{cursor, cursor};
    }
    handler->replace_and_mark_text_in_range(marked, preedit.text, selected, *this, app_);
}

std::optional<ByteRange> Window::input_method_selection_utf16(std::string_view text) {
    InputHandler* handler = focused_input_handler();
    if (!handler) return std::nullopt;
    App::UpdateScope scope(app_);
    const auto selected = handler->selected_range(*this, app_);
    if (!selected) return std::nullopt;
    return ByteRange{utf16_offset_from_utf8(text, selected->start),
                     utf16_offset_from_utf8(text, selected->end)};
}

namespace {

// Input methods read the text around the caret, not a whole document.
constexpr size_t kSurroundingBytes = 2000;

// In UTF-8, the bytes after the first of a character have 10 as their top two bits.
bool continues_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

// Reads a stretch of text around the caret, trims it to whole characters, takes out the text being
// composed and counts the offsets in UTF-16 units. While composing, caret and anchor both stand at
// the start of the marked text, so no selection is reported.
std::optional<InputMethodState> Window::input_method_state() {
    InputHandler* handler = focused_input_handler();
    if (!handler) return std::nullopt;
    App::UpdateScope scope(app_);
    const ByteRange selected = handler->selected_range(*this, app_).value_or(ByteRange{});
    const std::optional<ByteRange> marked = handler->marked_range(*this, app_);
    // The caret, and where the text read begins and ends around it.
    const size_t caret = marked ? marked->start : selected.end;
    const size_t anchor = marked ? marked->start : selected.start;
    // The comparison keeps the unsigned subtraction from wrapping. An anchor at 4500 with the
    // caret at 5000 starts the text at 2500; a caret at 300 without a selection starts it at 0.
    size_t start = std::min(anchor, caret) > kSurroundingBytes
                       ? std::min(anchor, caret) - kSurroundingBytes
                       : 0;
    std::string text =
        handler->text_for_range({start, std::max(anchor, caret) + kSurroundingBytes}, *this, app_);
    // A cut that fell inside a character starts after it.
    size_t skipped = 0;
    while (skipped < text.size() && continues_character(text[skipped]))
        ++skipped;
    text.erase(0, skipped);
    // The start moves with the cut, or local() would be off by the bytes removed: two bytes
    // skipped at 2500 make it 2502.
    start += skipped;
    // And one that fell inside the last character ends before it.
    size_t lead = text.size();
    // Steps back over the continuation bytes to the last lead byte, whose value tells how long its
    // character is. A text ending in E2 82 has 2 of 3 bytes, so both go; one ending in E2 82 AC is
    // complete and stays.
    while (lead > 0 && text.size() - lead < 4 && continues_character(text[lead - 1]))
        --lead;
    if (lead > 0) {
        const auto first = static_cast<unsigned char>(text[lead - 1]);
        const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (text.size() - (lead - 1) < length) text.erase(lead - 1);
    }
    // Turns an offset in the element's text into one in the text read, held within it. With the
    // start at 2502 and 4000 bytes read, 2500 gives 0, 5000 gives 2498 and 9000 gives 4000.
    const auto local = [&](size_t offset) {
        return std::min(offset - std::min(offset, start), text.size());
    };
    if (marked) {
        const size_t from = local(marked->start);
        // The caret is at the start of the marked text, so removing what follows it does not move
        // it.
        text.erase(from, local(marked->end) - from);
    }
    InputMethodState state;
    state.cursor = utf16_offset_from_utf8(text, local(caret));
    // Without a selection both ends are the caret, counted once.
    state.anchor = anchor == caret ? state.cursor : utf16_offset_from_utf8(text, local(anchor));
    // Moved only now, since both offsets above are counted in this text.
    state.surrounding_text = std::move(text);
    // Asked for at the selection's end in the element's own offsets, not at the caret above, which
    // stays at the start of the marked text during composition.
    state.cursor_rectangle =
        handler->bounds_for_range({selected.end, selected.end}, *this, app_).value_or(Bounds{});
    state.hints = handler->hints(*this, app_);
    return state;
}

}  // namespace ui
