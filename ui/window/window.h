// A window as the application sees it: the platform's window, the root view entity, the focus,
// the dispatch tree of its last frame and the keystrokes it is waiting on. The App opens and
// owns windows; code reaches one by its id through App::update_window, and a reference lives no
// longer than that update. Main thread only.
//
// Key input: a key press becomes a Keystroke and runs what the keymap binds on the focus path
// of the dispatch tree; when nothing takes it, its text goes to the focused element's input
// handler, or else to the text-input handler.
//
// Frames: a window whose root view renders draws itself at each frame the platform gives it:
// the root view renders an element tree, which requests layout, is laid out at the viewport,
// prepaints (hitboxes, scroll positions) and paints into a scene, which the window presents.
// The calls in the "frame" section below are for elements while the window draws; each says in
// which phase it may be called. Mouse input reaches the listeners of the last frame.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "ui/core/entity.h"
#include "ui/core/subscription.h"
#include "ui/core/task.h"
#include "ui/element/accessibility.h"
#include "ui/element/element_id.h"
#include "ui/window/draw_record.h"
#include "ui/window/frame_record.h"
#include "ui/element/element_state_store.h"
#include "ui/element/hitbox.h"
#include "ui/element/input_handler.h"
#include "ui/element/text_style.h"
#include "ui/input/dispatch_tree.h"
#include "ui/input/focus.h"
#include "ui/input/key_dispatcher.h"
#include "ui/layout/layout_engine.h"
#include "ui/paint/scene_builder.h"
#include "ui/window/input_method_state.h"
#include "ui/window/platform_window.h"

namespace ui {

class App;
class AnyElement;
class Platform;
class TextMeasureCache;
class TextSystem;

// A value being dragged: its type, the value, and the view drawn under the mouse meanwhile.
struct ActiveDrag {
    std::type_index type = typeid(void);
    std::shared_ptr<const void> value;
    std::function<AnyElement(Window&, App&)> preview;
    // Where the mouse holds the preview, from its top left.
    Point cursor_offset;
};

class Window {
public:
    // For the App: `platform_window` must be open, and `app` must outlive the window.
    Window(App& app, Platform& platform, PlatformWindow& platform_window, const Keymap& keymap,
           const ActionListeners& app_listeners);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowId id() const { return id_; }

    const std::string& title() const { return platform_window_.title(); }
    void set_title(std::string_view title) { platform_window_.set_title(title); }
    // Whether the window's document has unsaved changes. A change shows where the platform marks
    // it, and asks for a frame, so that what the window draws of it follows.
    bool is_edited() const { return platform_window_.is_edited(); }
    void set_edited(bool edited);
    Bounds bounds() const { return platform_window_.bounds(); }
    Size viewport_size() const { return platform_window_.viewport_size(); }
    Appearance appearance() const { return platform_window_.appearance(); }
    bool is_active() const { return platform_window_.is_active(); }
    void activate() { platform_window_.activate(); }
    void minimize() { platform_window_.minimize(); }
    // The desktop moves the window with the pointer from the press being handled.
    void start_move() { platform_window_.start_move(); }
    // Maximises the window, or restores a maximised one.
    void zoom() { platform_window_.zoom(); }
    // Asks for a frame, in which the window draws itself anew.
    void refresh() { platform_window_.request_frame(); }
    // Closes without asking the close guard. The window is gone from the App once this returns.
    void close() { platform_window_.close(); }
    // When the user asks to close the window, `guard(Window&, App&)` runs as an update and the
    // window closes only if it answers true. Without a guard it closes.
    void set_close_guard(std::function<bool(Window&, App&)> guard);

    // The root view, set once by whoever opens the window. A view that renders
    // (`render(Window&, Context<V>&)` answering an element) is drawn at every frame.
    template <class V>
    void set_root(Entity<V> root);
    // The root view if it is of type V.
    template <class V>
    std::optional<Entity<V>> root() const {
        if (const auto* found = std::any_cast<Entity<V>>(&root_)) return *found;
        return std::nullopt;
    }

    WindowFocus& focus() { return focus_; }
    // Rebuilt by what draws the window, each frame; dispatch reads the last one.
    DispatchTree& dispatch_tree() {
        not_replayable();
        return dispatch_tree_;
    }
    // The tree of the frame last drawn, also while the root renders the next one (whose own
    // tree is not built yet): for a render that asks where the focus is.
    const DispatchTree& drawn_dispatch_tree() const {
        return drawing_ ? drawn_dispatch_tree_ : dispatch_tree_;
    }
    // Listeners of this window, between the app's and the focused elements'.
    template <class A, class F>
    void on_action(F callback) {
        listeners_.on<A>(std::move(callback));
    }

    // Runs `action` along the focus path, as an update; true when a listener took it.
    bool dispatch_action(const Action& action);
    // Runs what `keystroke` binds along the focus path, as an update; the text of an unhandled
    // keystroke goes to the text-input handler. A keystroke that begins a longer binding waits
    // `pending_keystroke_timeout` for the next before the pending ones are flushed.
    KeyOutcome dispatch_keystroke(const Keystroke& keystroke);
    static constexpr std::chrono::milliseconds pending_keystroke_timeout{1000};
    // Stops waiting: runs what the pending keystrokes bind alone, or types their text.
    KeyOutcome flush_pending_keystrokes();
    // Receives `f(text, Window&, App&)` for each key press that typed text and ran no binding.
    void set_text_input_handler(std::function<void(std::string_view, Window&, App&)> handler) {
        text_input_ = std::move(handler);
    }

    // Receives `f(paths, position, Window&, App&)`, as an update, for local files dropped on
    // the window.
    void set_files_dropped_handler(
        std::function<void(const std::vector<std::string>&, Point, Window&, App&)> handler);

    PlatformWindow& platform_window() { return platform_window_; }

    // Draws a frame now: renders, lays out, prepaints, paints and presents. Frames come by
    // themselves once something asked for one; tests and offscreen pictures call this.
    void draw();
    // The scene of the last frame.
    const Scene& scene() const { return scene_; }
    // Frames presented since the window opened, for probes that wait for the next one.
    uint64_t frames_drawn() const { return frames_drawn_; }
    // From the next frame on, keeps the named elements each frame lays out (off by default:
    // frames in use pay nothing for it). None while recording is off.
    void record_frames(bool on);
    const FrameRecord* frame_record() const {
        return frame_record_ ? &*frame_record_ : nullptr;
    }
    // The mouse cursor over the hitbox under the mouse, as the last frame asked for it.
    CursorStyle cursor_style() const { return cursor_style_; }
    Point mouse_position() const { return mouse_position_; }
    Modifiers modifiers() const { return modifiers_; }
    // Delivers `event` as if the platform had; what the platform sends arrives here.
    void dispatch_input(const InputEvent& event);

    // ---- Frame: for elements while the window draws ----

    // Shapes the text of this window's elements; its lines are cached from frame to frame.
    TextSystem& text_system() { return *text_system_; }
    // What the texts of this window measured, from frame to frame.
    TextMeasureCache& text_measure_cache() { return *text_measures_; }
    // Any phase: the pixels of the image file `source` (PNG, JPEG...), decoded once and kept
    // while frames draw it; none when the bytes are no image.
    std::shared_ptr<const ImageData> decoded_image(
        const std::shared_ptr<const std::vector<uint8_t>>& source);
    // Pixels of one rem; 16 unless set.
    float rem_size() const { return rem_size_; }
    void set_rem_size(float rem_size) { rem_size_ = rem_size; }

    // Request layout phase.
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, MeasureFn measure);
    // Prepaint phase: a box's bounds in window coordinates, moved by the element offset in force.
    Bounds layout_bounds(LayoutId id) const;
    // The extent of a box's children, padding included.
    Size layout_content_size(LayoutId id) const;
    // Request layout and prepaint phases: lays out the tree under `root`, requested this frame
    // with no parent, on its own in the given space with its top left at the element offset in
    // force when its bounds are read (for children built once their parent's bounds are known).
    void compute_layout(LayoutId root, AvailableSpace width, AvailableSpace height);
    // Prepaint phase: the boxes of a tree laid out by `compute_layout`, and the same boxes given
    // to a tree requested again as it was, in place of computing it (false when it is not as it
    // was); see LayoutEngine.
    LaidOutTree laid_out_tree(LayoutId root) const;
    bool restore_layout(LayoutId root, const LaidOutTree& tree);
    // Layouts computed in this window so far; restored ones are not counted.
    uint64_t layout_computations() const;

    // Any phase: runs `f` with `offset` added to the bounds of the boxes inside (how scrolled
    // content is moved).
    template <class F>
    decltype(auto) with_element_offset(Point offset, F&& f) {
        element_offsets_.push_back(element_offset() + offset);
        struct Pop {
            std::vector<Point>& stack;
            ~Pop() { stack.pop_back(); }
        } pop{element_offsets_};
        return f();
    }
    Point element_offset() const { return element_offsets_.back(); }

    // Any phase: runs `f` with `id` (when given) appended to the global id path.
    template <class F>
    decltype(auto) with_element_id(const std::optional<ElementId>& id, F&& f) {
        if (!id) return f();
        element_id_path_.path.push_back(*id);
        struct Pop {
            GlobalElementId& global;
            ~Pop() { global.path.pop_back(); }
        } pop{element_id_path_};
        return f();
    }
    // The ids of the elements from the root to the one being drawn.
    const GlobalElementId& global_element_id() const { return element_id_path_; }
    // Any phase: the state of type S that the element at `id` keeps across frames, as
    // ElementStateStore::with_state; it is dropped after a frame that does not reach it.
    template <class S, class F>
    auto with_element_state(const GlobalElementId& id, F&& f) {
        not_replayable();
        return element_states_.with_state<S>(id, std::forward<F>(f));
    }

    // Any phase: runs `f` with the text style refined by `refinement`.
    template <class F>
    decltype(auto) with_text_style(const TextStyleRefinement& refinement, F&& f) {
        if (is_empty(refinement)) return f();
        TextStyle refined = text_styles_.back();
        refined.refine(refinement);
        text_styles_.push_back(std::move(refined));
        struct Pop {
            std::vector<TextStyle>& stack;
            ~Pop() { stack.pop_back(); }
        } pop{text_styles_};
        return f();
    }
    const TextStyle& text_style() const { return text_styles_.back(); }

    // Prepaint and paint phases: runs `f` with painting and hitboxes clipped to `mask` too.
    template <class F>
    void with_content_mask(const ContentMask& mask, F&& f) {
        content_masks_.push_back({content_mask().bounds.intersect(mask.bounds)});
        struct Pop {
            std::vector<ContentMask>& stack;
            ~Pop() { stack.pop_back(); }
        } pop{content_masks_};
        if (scene_builder_) {
            scene_builder_->with_content_mask(mask, f);
        } else {
            f();
        }
    }
    const ContentMask& content_mask() const { return content_masks_.back(); }
    // Paint phase: the scene being painted, under the content mask in force.
    SceneBuilder& scene_builder();

    // Prepaint phase: registers an area that takes the mouse, above those registered before.
    Hitbox insert_hitbox(Bounds bounds, HitboxBehavior behavior = HitboxBehavior::Normal);
    // Whether the mouse is over `hitbox` and no blocking hitbox above it; from paint on, and in
    // mouse listeners.
    bool is_hovered(const Hitbox& hitbox) const;
    // Paint phase: the cursor to show while the mouse is over `hitbox`; the topmost wins.
    void set_cursor_style(CursorStyle style, const Hitbox& hitbox);
    // Paint phase: runs `f` with `name` naming the hover group of `hitbox` for what it paints.
    template <class F>
    void with_hover_group(const std::string& name, const Hitbox& hitbox, F&& f) {
        hover_groups_.emplace_back(name, hitbox);
        struct Pop {
            std::vector<std::pair<std::string, Hitbox>>& stack;
            ~Pop() { stack.pop_back(); }
        } pop{hover_groups_};
        f();
    }
    // The hitbox of the innermost enclosing hover group called `name`.
    std::optional<Hitbox> hover_group(std::string_view name) const;
    // Paint phase: whether the hitbox of the innermost hover group named `name` is hovered.
    bool is_group_hovered(std::string_view name) const;
    // Paint phase: adds a listener for this frame's mouse and wheel events.
    void on_mouse_event(MouseListener listener);
    // In a mouse listener: no listener after this one hears the event.
    void stop_propagation() { propagate_ = false; }
    // In a mouse listener: the event's default effect (such as taking the focus) is done; the
    // listeners after this one still hear it and can ask.
    void prevent_default() { default_prevented_ = true; }
    bool default_prevented() const { return default_prevented_; }
    // Prepaint and paint phases: draws `element` after the rest of the frame, over it, laid out
    // at its content size with its top left at `origin` (menus, tooltips).
    void defer_draw(AnyElement element, Point origin);
    // Paint phase: while `focus` holds the keyboard, typed and composed text goes to `handler`.
    // Every element that takes text registers its own; the one holding the keyboard gets it.
    void handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler);
    // Paint phase: what `f` paints that carries an accessible role goes inside `element` in
    // the window's accessible tree.
    template <class F>
    void with_accessible(Accessible element, Bounds bounds, F&& f) {
        access_stack_.push_back({std::move(element), bounds, {}});
        struct Pop {
            std::vector<AccessNode>& stack;
            ~Pop() {
                AccessNode done = std::move(stack.back());
                stack.pop_back();
                stack.back().children.push_back(std::move(done));
            }
        } pop{access_stack_};
        f();
    }
    // The accessible tree of the last frame: the window, named by its title, over the
    // elements that carry a role.
    const AccessNode& access_tree() const { return access_tree_; }
    // Prepaint phase: notes an element laid out at `bounds` under the current id path, when
    // frames are recorded.
    void note_laid_out(Bounds bounds);
    // Any phase: asks for another frame after this one, for animations.
    void request_animation_frame() {
        not_replayable();
        animation_frame_requested_ = true;
    }
    // Asks for the window to redraw when the view `view` notifies; rendering a view does so.
    template <class V>
    void observe_view(const Entity<V>& view);

    // Prepaint phase: as with_element_state, for state that only the element's listeners read
    // (they hold it), so that a replay of a record noted with it only keeps it.
    template <class S, class F>
    auto with_listener_state(const GlobalElementId& id, F&& f) {
        if (recording_.record && !recording_.paint) {
            recording_.record->kept_states.emplace_back(id, typeid(S));
        } else {
            not_replayable();
        }
        return element_states_.with_state<S>(id, std::forward<F>(f));
    }
    // Paint phase: what is painted now depends on what no record notes.
    void paint_unrecorded() { not_replayable(); }
    // Prepaint phase: runs `prepaint` (one subtree's) and notes in `record` what it left.
    template <class F>
    void record_prepaint(DrawRecord& record, F&& prepaint) {
        const bool outermost = start_recording(record, false);
        prepaint();
        if (outermost) finish_recording();
    }
    // Prepaint phase: leaves what `record` noted, as its prepaint did then; `record` must be
    // replayable, noted at the clip and offset in force now.
    void replay_prepaint(const DrawRecord& record);
    // Whether `record` may stand for its subtree's prepaint now: replayable, and noted at this clip
    // and offset.
    bool can_replay_prepaint(const DrawRecord& record) const;
    // Paint phase: the same for a paint; `record` keeps what its prepaint noted.
    template <class F>
    void record_paint(DrawRecord& record, F&& paint) {
        const bool outermost = start_recording(record, true);
        paint();
        if (outermost) finish_recording();
    }
    // Whether `record`, whose prepaint was replayed, may stand for its paint now too: the clip,
    // opacity and every hover answer it read are as they were.
    bool can_replay_paint(const DrawRecord& record) const;
    void replay_paint(const DrawRecord& record);

    // Drag and drop: the value being dragged, if any, and whether it is a T.
    const std::optional<ActiveDrag>& active_drag() const { return active_drag_; }
    template <class T>
    const T* active_drag_value() const {
        if (!active_drag_ || active_drag_->type != typeid(T)) return nullptr;
        return static_cast<const T*>(active_drag_->value.get());
    }
    void start_drag(ActiveDrag drag);
    void end_drag() { active_drag_.reset(); }

    // The input method's view of the focused element's selection, in UTF-16 units of `text`
    // (the element's text around it, as the input method was given it).
    std::optional<ByteRange> input_method_selection_utf16(std::string_view text);
    // What the input method is told of the element holding the keyboard; none when no element
    // that takes text holds it.
    std::optional<InputMethodState> input_method_state();

private:
    void dispatch_mouse(const InputEvent& event);
    void dispatch_ime(const InputEvent& event);
    void update_hover();
    void update_cursor();
    // The input handler that the element holding the keyboard registered in the last frame.
    InputHandler* focused_input_handler() const;
    void draw_deferred(App& app);
    // Whether a recording began: one inside another leaves the outer to note it all.
    bool start_recording(DrawRecord& record, bool paint);
    void finish_recording();
    // What is drawn now cannot be replayed from the record being filled.
    void not_replayable() const {
        if (recording_.record) recording_.record->replayable = false;
    }
    void note_hover_answer(DrawRecord::HoverAnswer answer) const;
    // Whether the mouse is over the hitbox, as the last hit test found.
    bool hovered_now(HitboxId id) const;
    // The hitbox of the innermost enclosing hover group called `name`, if any.
    const Hitbox* innermost_hover_group(std::string_view name) const;
    void wait_for_more_keystrokes();
    void type_unhandled_keystrokes();
    void type(std::string_view text);
    template <class F>
    decltype(auto) with_target(F&& f);

    App& app_;
    Platform& platform_;
    PlatformWindow& platform_window_;
    const WindowId id_;
    const ActionListeners& app_listeners_;
    std::any root_;
    WindowFocus focus_;
    DispatchTree dispatch_tree_;
    DispatchTree drawn_dispatch_tree_;
    bool drawing_ = false;
    KeyDispatcher key_dispatcher_;
    ActionListeners listeners_;
    std::function<void(std::string_view, Window&, App&)> text_input_;

    std::function<AnyElement(Window&, App&)> render_root_;
    std::unique_ptr<LayoutEngine> layout_;
    std::unique_ptr<TextSystem> text_system_;
    std::unique_ptr<TextMeasureCache> text_measures_;
    float rem_size_ = 16;
    std::vector<Point> element_offsets_{Point{}};
    GlobalElementId element_id_path_;
    ElementStateStore element_states_;
    std::vector<TextStyle> text_styles_{TextStyle{}};
    std::vector<ContentMask> content_masks_;
    SceneBuilder* scene_builder_ = nullptr;
    Scene scene_;
    uint64_t frames_drawn_ = 0;
    std::optional<FrameRecord> frame_record_;

    Hitboxes hitboxes_;
    std::vector<HitboxId> hovered_;
    std::vector<std::pair<HitboxId, CursorStyle>> cursor_requests_;
    CursorStyle cursor_style_ = CursorStyle::Arrow;
    std::vector<std::pair<std::string, Hitbox>> hover_groups_;
    // The record being filled, and where the frame's lists stood when it began.
    struct Recording {
        DrawRecord* record = nullptr;
        bool paint = false;
        size_t hitboxes = 0;
        size_t primitives = 0;
        size_t cursor_requests = 0;
        size_t mouse_listeners = 0;
        size_t access_nodes = 0;
    };
    Recording recording_;
    std::vector<std::shared_ptr<const MouseListener>> mouse_listeners_;
    bool propagate_ = true;
    bool default_prevented_ = false;
    Point mouse_position_;
    Modifiers modifiers_;
    std::optional<ActiveDrag> active_drag_;

    struct Deferred;
    std::vector<Deferred> deferred_;
    std::vector<std::pair<FocusId, std::shared_ptr<InputHandler>>> input_handlers_;
    bool animation_frame_requested_ = false;
    std::vector<AccessNode> access_stack_;
    AccessNode access_tree_;
    using ImageCache = std::unordered_map<std::shared_ptr<const std::vector<uint8_t>>,
                                          std::shared_ptr<const ImageData>>;
    ImageCache images_;
    ImageCache previous_images_;
    std::unordered_map<EntityId, Subscription> observed_views_;
    std::unordered_map<EntityId, Subscription> drawn_views_;
    Task<void> pending_timeout_;
};

}  // namespace ui

// Elements and views are made of the calls above; the window's templates render them in turn.
#include "ui/element/element.h"
