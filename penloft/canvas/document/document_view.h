// DocumentView: the entity that shows one document in a window and edits it. It owns the
// document's editing session and keeps what it shows: the main column, an optional compare
// column, an optional stack of a choice point's takes and the alternatives popup's preview; the
// caret's column, the find state, the flash, the hover state, the caret blink, and the cells it
// shares with each frame's DocumentElement. Every change of the document goes through the
// session and ends in a refresh. Offsets are characters of a column's shown text unless a name
// says bytes. Main thread only; its tasks reach it through weak handles and end quietly once it
// is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/canvas/clipboard/clipboard.h"
#include "penloft/canvas/document/comment_at_caret.h"
#include "penloft/canvas/document/element/document_element.h"
#include "penloft/canvas/document/spelling_due.h"
#include "penloft/canvas/document/view_records.h"
#include "penloft/canvas/palette.h"
#include "penloft/canvas/spelling/spelling_cache.h"
#include "penloft/canvas/spelling/word_checker.h"
#include "penloft/core/history/history.h"
#include "penloft/core/model/blocks.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/shared_text.h"
#include "penloft/shared/spans/kept_text.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/element/element.h"
#include "ui/element/input_handler.h"
#include "ui/element/scroll_handle.h"
#include "ui/input/action.h"
#include "ui/input/focus.h"
#include "ui/text/text_run.h"

namespace ui {
class Window;
}

namespace penloft::canvas::document {

inline constexpr const char* kCanvasElementId = "penloft-canvas";
inline constexpr const char* kAlternativesElementId = "penloft-alternatives";
inline constexpr const char* kKeyContext = "Penloft";
// The caret's blink: a phase per interval, for so many phases after the writer's last move (as
// editors do, so that a window left alone does no work), ending shown.
inline constexpr std::chrono::milliseconds kBlinkInterval{500};
inline constexpr int kBlinkFlips = 20;

// What a column shows: its text, its projection and the configuration it was built under
// (none for the main column, which is the session's own).
struct ColumnView {
    SharedShown text;
    std::shared_ptr<const core::Projection> projection;
    std::optional<core::AltConfiguration> configuration;
    // The panel, for a column in the take stack.
    const StackPanel* panel = nullptr;
};

// A word the spelling marks as misspelled, where the caret stands on it.
struct Misspelling {
    std::string word;
    CharRange range;
};

// One entry of the context menu, in menu order.
struct ContextMenuItem {
    enum class Kind : uint8_t { Separator, Entry, Disabled };
    Kind kind = Kind::Separator;
    std::string label;
    std::shared_ptr<const ui::Action> action;
};

// What one step of the spelling sweep did.
struct SweepStep {
    uint64_t sent = 0;
    // Whether blocks are still due.
    bool due = false;
    std::vector<std::pair<PendingAnswer, TextKey>> queue;
};

// Remote carets by collaborator name, in name order.
struct ByName {
    bool operator()(const shared::SharedText& a, const shared::SharedText& b) const {
        return a.view() < b.view();
    }
};

// The ranges (bytes) of every span of `node`, in span order.
std::vector<CharRange> shown_ranges_of(std::span<const shared::AlternativeRegion> regions,
                                       const core::Ulid& node);

class DocumentView : public ui::EventEmitter<ViewEvent>,
                     public ui::EventEmitter<ViewChange>,
                     public ui::EventEmitter<CommentAtCaretChanged> {
public:
    // Called once by the document window inside the entity constructor; the view owns the
    // session from then on.
    DocumentView(core::Session session, ElementStyle style, ui::Context<DocumentView>& cx);
    // The same, over the text of the session's document as it stands when it was made already.
    DocumentView(core::Session session, std::optional<shared::DocumentText> opening_text,
                 ElementStyle style, ui::Context<DocumentView>& cx);
    DocumentView(DocumentView&&) noexcept;
    DocumentView& operator=(DocumentView&&) noexcept;
    ~DocumentView();

    // --- Construction's collaborators ---
    // A new checker starts from no answers; none (no dictionary) leaves the marks off.
    void set_checker(std::shared_ptr<WordChecker> checker, ui::Context<DocumentView>& cx);
    void set_clipboard(std::shared_ptr<ClipboardProvider> clipboard);

    // --- Refresh, second column and compare ---
    // Brings the texts, the second column, the stack, the caret's column, the comment at the
    // caret and the find matches in line with the session; emits DocumentChanged.
    void refresh(ui::Context<DocumentView>& cx);
    // Whether there was something to do.
    bool compare(ui::Context<DocumentView>& cx);
    void set_second(std::optional<std::pair<core::Ulid, core::Ulid>> choice,
                    ui::Context<DocumentView>& cx);
    void select_compared_take(ui::Context<DocumentView>& cx);
    void select_take(ui::Context<DocumentView>& cx);
    void follow_caret(ui::Context<DocumentView>& cx);
    // The takes of `alternative` other than the one in use, in document order.
    std::vector<core::Ulid> other_takes(const core::Ulid& alternative) const;
    void show_caret_in_main(const core::Ulid& alternative, ui::Context<DocumentView>& cx);
    [[nodiscard]] core::HistoryResult<core::GoneToStep> go_to_step(core::History& history,
                                                                   const core::Ulid& step,
                                                                   ui::Window& window,
                                                                   ui::Context<DocumentView>& cx);

    // --- Find and replace ---
    void set_find_query(std::optional<FindQuery> query, ui::Context<DocumentView>& cx);
    void select_current_match(ui::Context<DocumentView>& cx);
    void replace_current_match(std::string_view replacement, ui::Context<DocumentView>& cx);
    void replace_all_matches(std::string_view replacement, ui::Context<DocumentView>& cx);
    const FindState& find() const { return find_; }
    // The find bar moves the current match itself.
    FindState& find() { return find_; }

    // --- Operations for the application ---
    void select_alternative(const core::Ulid& alternative, const core::Ulid& take,
                            ui::Context<DocumentView>& cx);
    void delete_take(const core::Ulid& alternative, const core::Ulid& take,
                     ui::Context<DocumentView>& cx);
    void label_take(const core::Ulid& alternative, const core::Ulid& take,
                    std::optional<std::string> label, ui::Context<DocumentView>& cx);
    void name_alternative(const core::Ulid& alternative, std::optional<std::string> name,
                          ui::Context<DocumentView>& cx);
    // Each answers whether the node was found.
    bool caret_to_node(const core::Ulid& node, ui::Context<DocumentView>& cx);
    bool focus_node(const core::Ulid& node, ui::Window& window, ui::Context<DocumentView>& cx);
    bool move_caret_to_node(const core::Ulid& node, ui::Context<DocumentView>& cx);
    bool caret_to_alt_end(const core::Ulid& alternative, ui::Context<DocumentView>& cx);
    void preview_take(size_t index, ui::Context<DocumentView>& cx);
    void confirm_take(size_t index, ui::Context<DocumentView>& cx);
    void flash_node(const core::Ulid& node, ui::Context<DocumentView>& cx);
    // The flashed node and its fading strength, while it lasts.
    std::optional<std::pair<core::Ulid, float>> flash_alpha(const ui::App& app) const;
    void hover_span(std::optional<core::Ulid> span, ui::Context<DocumentView>& cx);
    std::optional<shared::SharedText> span_label(const core::Ulid& node) const;
    void set_hover_node(std::optional<core::Ulid> node, ui::Context<DocumentView>& cx);
    void set_remote_caret(shared::SharedText name, core::NodeCursor cursor,
                          ui::Context<DocumentView>& cx);
    void remove_remote_caret(const shared::SharedText& name, ui::Context<DocumentView>& cx);
    std::vector<std::pair<shared::SharedText, uint64_t>> remote_caret_offsets();
    void set_dark_appearance(bool dark, ui::Context<DocumentView>& cx);
    void set_face(std::shared_ptr<const std::string> family, float advance_ratio,
                  ui::Context<DocumentView>& cx);
    // The caret's offset in the session's projection; 0 without a caret.
    uint64_t document_offset() const;
    // The caret's offset in its column's text.
    uint64_t caret_offset() const;
    // The span holding the caret and how: 0 at its start, 1 nested in it, 2 inside it.
    std::optional<std::pair<shared::AlternativeRegion, uint8_t>> span_at_caret() const;
    std::optional<core::Ulid> alt_id_at_caret() const;
    FrameGeometry geometry() const;
    // The text runs of a laid-out block: column 0 main, 1 second, 2 the stack panel of `take`.
    std::optional<std::vector<ui::TextRun>> block_runs(uint8_t column, const core::Ulid& take,
                                                       size_t block) const;

    // --- Caret and selection ---
    void move_caret_to(uint64_t offset, bool affinity, bool extend, bool raw,
                       ui::Context<DocumentView>& cx);
    // Whether the offset resolved to a position of the caret's column.
    bool set_caret(uint64_t offset, bool side);
    // The choice points around the caret in its column's projection, outermost first.
    std::vector<core::Ulid> caret_cursor() const;
    void move_by_chars(int direction, bool extend, ui::Context<DocumentView>& cx);
    void move_by_word(bool forward, bool extend, ui::Context<DocumentView>& cx);
    void move_by_lines(int64_t lines, bool extend, ui::Context<DocumentView>& cx);
    void move_to_line_start(ui::Context<DocumentView>& cx);
    void move_to_line_end(ui::Context<DocumentView>& cx);
    void select_to_line_start(ui::Context<DocumentView>& cx);
    void select_to_line_end(ui::Context<DocumentView>& cx);
    void move_to_paragraph_edge(bool end, bool extend, ui::Context<DocumentView>& cx);
    // The document's start or end in the caret's column, never held back by a choice point.
    void move_to_document_edge(bool end, bool extend, ui::Context<DocumentView>& cx);
    void select_all(ui::Context<DocumentView>& cx);
    uint64_t block_edge_offset(size_t block, bool end) const;
    // Visual lines a page move steps over; none while the main column has no laid-out blocks.
    std::optional<int64_t> page_lines() const;
    // The caret shown and blinking again, for a while (kBlinkFlips phases) after the writer's
    // last move; it stops earlier, shown, once its window is inactive or the view loses the keys.
    void restart_blink(ui::Context<DocumentView>& cx);

    // --- Typing, deleting, marks and the clipboard ---
    void finish_edit(core::SessionResult<void> result, std::string_view label,
                     ui::Context<DocumentView>& cx);
    void finish_list_edit(core::SessionResult<bool> result, ui::Context<DocumentView>& cx);
    // Types at the caret, over `range` (bytes of the caret column's text) or the composition.
    void type_text(std::optional<ui::ByteRange> range, std::string_view text,
                   ui::Context<DocumentView>& cx);
    // No refresh.
    void insert_text(uint64_t start, uint64_t end, std::string_view text);
    void paragraph_break(ui::Context<DocumentView>& cx);
    void line_break(ui::Context<DocumentView>& cx);
    void backspace(ui::Context<DocumentView>& cx);
    void delete_forward(ui::Context<DocumentView>& cx);
    void backspace_word(ui::Context<DocumentView>& cx);
    void delete_word(ui::Context<DocumentView>& cx);
    void delete_to_line_start(ui::Context<DocumentView>& cx);
    void delete_to_line_end(ui::Context<DocumentView>& cx);
    void toggle_mark(core::Mark mark, ui::Context<DocumentView>& cx);
    // Whether the document changed.
    bool apply_mark(core::Mark mark, ui::Context<DocumentView>& cx);
    // Whether something was copied.
    bool copy_selection(ui::App& app);
    void cut(ui::Context<DocumentView>& cx);
    void paste(ui::Context<DocumentView>& cx);
    // The input method's calls, in bytes of the caret column's text.
    std::pair<std::string, ui::ByteRange> input_text(ui::ByteRange range) const;
    std::optional<ui::ByteRange> input_selected_range() const;
    std::optional<ui::ByteRange> input_marked_range() const;
    std::optional<ui::Bounds> input_bounds(ui::ByteRange range) const;
    std::optional<uint64_t> input_index_at(ui::Point point) const;
    void compose_text(std::optional<ui::ByteRange> range, std::string_view text,
                      std::optional<ui::ByteRange> selected, ui::Context<DocumentView>& cx);
    void unmark_text(ui::Context<DocumentView>& cx);

    // --- Take stack ---
    void stack_takes(ui::Context<DocumentView>& cx);
    void set_stack(bool open, const core::Ulid& alternative, ui::Context<DocumentView>& cx);
    void rebuild_stack();
    void put_take_in_use(const core::Ulid& alternative, const core::Ulid& take,
                         ui::Context<DocumentView>& cx);
    std::vector<core::Ulid> focused_stack_takes() const;
    std::optional<std::string> stack_take_text(const core::Ulid& take) const;
    // 1-based position among the choice point's takes, and their number.
    std::optional<std::pair<size_t, size_t>> take_position(const core::Ulid& alternative,
                                                           const core::Ulid& take) const;
    bool has_selection() const;
    bool has_word_at_caret() const;
    std::vector<ui::AnyElement> stack_panel_headers(std::span<const core::Ulid> selectable,
                                                    ui::Context<DocumentView>& cx) const;

    // --- Pointer ---
    // A byte offset in the caret's column under a window point, and whether the boundary
    // found lies at or left of it.
    std::optional<std::pair<uint64_t, bool>> offset_at_point(ui::Point point) const;
    void place_caret_at(ui::Point point, ui::Window& window, ui::Context<DocumentView>& cx);
    void extend_to_point(ui::Point point, ui::Window& window, ui::Context<DocumentView>& cx);
    void drag_to(ui::Point point, ui::Context<DocumentView>& cx);
    void select_word(ui::Context<DocumentView>& cx);
    void select_block(ui::Context<DocumentView>& cx);
    // A primary press: the marker under the pointer becomes the selected choice point, then
    // the caret is placed, extended (shift) or the word or block selected (click count).
    void pointer_press(ui::Point point, std::optional<core::Ulid> marker, size_t click_count,
                       bool shift, ui::Window& window, ui::Context<DocumentView>& cx);
    // A move over the view: extends a drag selection while the primary button is held, else
    // keeps the node and the labelled span under the pointer.
    void pointer_move(ui::Point point, bool primary_held, ui::Context<DocumentView>& cx);
    void pointer_release() { drag_selecting_ = false; }

    // --- Render and element inputs ---
    ui::AnyElement render(ui::Window& window, ui::Context<DocumentView>& cx);
    DocumentElement element_inputs(ui::Window& window, ui::Context<DocumentView>& cx);
    // The root's listeners for the view's actions, in their fixed order.
    ui::Div listen_for_actions(ui::Div root, ui::Context<DocumentView>& cx) const;
    std::vector<ContextMenuItem> open_context_menu() const;
    // The kit's context menu around the root, built from open_context_menu at each opening.
    ui::AnyElement wrap_in_context_menu(ui::AnyElement root, ui::Context<DocumentView>& cx) const;
    void request_stack_redraw(ui::Context<DocumentView>& cx);

    // --- Take operations ---
    void fork(ui::Window& window, ui::Context<DocumentView>& cx);
    void add_take(const core::Ulid& alternative, ui::Context<DocumentView>& cx);
    void delete_alternative(ui::Window& window, ui::Context<DocumentView>& cx);
    void cycle_take(int step, ui::Context<DocumentView>& cx);
    void collapse(ui::Window& window, ui::Context<DocumentView>& cx);
    void move_to_fork(bool forward, ui::Window& window, ui::Context<DocumentView>& cx);
    void escape(ui::Window& window, ui::Context<DocumentView>& cx);
    void finish_heading_edit(core::SessionResult<void> result, std::string_view label,
                             ui::Context<DocumentView>& cx);
    // Whether the document changed; the session's error unchanged.
    [[nodiscard]] std::expected<bool, core::MoveError> move_blocks(
        const core::Ulid& block, core::ExtentKind extent, const std::optional<core::Ulid>& place,
        std::optional<uint8_t> target_depth, ui::Context<DocumentView>& cx);
    void open_alternatives(ui::Window& window, ui::Context<DocumentView>& cx);
    // The element "penloft-alternatives" holding the open popup.
    ui::AnyElement popup_host(ui::Context<DocumentView>& cx) const;

    // --- Spelling ---
    std::optional<Misspelling> misspelling_at_caret() const;
    void learn_spelling(ui::Window& window, ui::Context<DocumentView>& cx);
    void ignore_spelling(ui::Window& window, ui::Context<DocumentView>& cx);
    // Replaces `word` at `range` of `column` while the range still holds it; whether it did.
    bool replace_word(Column column, CharRange range, std::string_view word, std::string_view with,
                      ui::Context<DocumentView>& cx);
    void secondary_press(ui::Point point, ui::Window& window, ui::Context<DocumentView>& cx);
    void set_spelling(bool on, ui::Context<DocumentView>& cx);
    void release_typing_word();
    // After a frame whose prepaint left texts waiting or blocks due.
    void spelling_follow_up(AnswerQueue queue, ui::Context<DocumentView>& cx);
    SweepStep sweep_step(ui::Context<DocumentView>& cx);
    void apply_spelling_answers(std::vector<Answer> answers, ui::Context<DocumentView>& cx);
    // The sweep task's body: bounded steps with a yield between them, until no block is due.
    static ui::Task<void> spell_sweep(std::optional<std::chrono::steady_clock::time_point> start,
                                      ui::WeakEntity<DocumentView> view, ui::AsyncApp cx);
    // Waits for the pending answers and files them; false once the view is gone.
    static ui::Task<bool> collect_answers(std::vector<std::pair<PendingAnswer, TextKey>> queue,
                                          ui::WeakEntity<DocumentView> view, ui::AsyncApp cx);
    void end_sweep() { sweep_task_.reset(); }

    // --- Comments ---
    std::optional<core::Ulid> comment_at_caret() const;
    void track_comment_at_caret(ui::Context<DocumentView>& cx);
    [[nodiscard]] core::SessionResult<core::Ulid> comment_range(uint64_t start, uint64_t end,
                                                                core::Author author,
                                                                std::string body,
                                                                ui::Context<DocumentView>& cx);
    void next_comment(ui::Context<DocumentView>& cx);
    void previous_comment(ui::Context<DocumentView>& cx);
    // Pins the comment at the caret as it stands (the comments pane's choice).
    void pin_comment(std::optional<core::Ulid> comment, ui::Context<DocumentView>& cx);
    // The y (window coordinates) of the top of the visual line holding a main-column offset.
    std::optional<float> comment_hook(uint64_t offset) const;

    // --- What the application and the tests read ---
    const core::Session& session() const { return session_; }
    // For the application's own session operations; it refreshes afterwards.
    core::Session& session() { return session_; }
    const SharedShown& shown() const { return kept_.text(); }
    // The main column as drawn: the popup's preview when there is one.
    const SharedShown& main_text() const;
    uint64_t revision() const { return kept_.revision(); }
    const std::optional<SecondColumn>& second() const { return second_; }
    const std::optional<TakeStack>& stack() const { return stack_; }
    const std::optional<PopupState>& popup() const { return popup_; }
    const Column& column() const { return column_; }
    ColumnView column_view() const;
    ColumnView column_view(const Column& column) const;
    std::optional<float> goal_x() const { return goal_x_; }
    void clear_goal_x() { goal_x_.reset(); }
    const std::vector<core::Ulid>& anchor_path() const { return anchor_path_; }
    bool affinity() const { return affinity_; }
    bool blink_phase() const { return blink_phase_; }
    // Whether the blink's timer is armed: not while the caret rests.
    bool blinking() const { return blink_ == BlinkState::Blinking; }
    bool drag_selecting() const { return drag_selecting_; }
    bool refocus() const { return refocus_; }
    const std::optional<CharRange>& marked_range() const { return marked_range_; }
    void clear_marked_range() { marked_range_.reset(); }
    const std::optional<WordBeingTyped>& typing_word() const { return typing_word_; }
    const std::optional<core::Ulid>& reported_comment() const { return comments_.current(); }
    const std::optional<core::Ulid>& active_alt() const { return active_alt_; }
    void set_active_alt(std::optional<core::Ulid> alt, ui::Context<DocumentView>& cx);
    const std::optional<core::Ulid>& hover_node() const { return hover_node_; }
    const std::optional<core::Ulid>& hovered_span() const { return hover_span_; }
    const std::optional<core::Ulid>& hover_label() const { return hover_label_; }
    const std::optional<NodeFlash>& flash() const { return flash_; }
    const ElementStyle& style() const { return style_; }
    const ui::FocusHandle& focus_handle() const { return focus_handle_; }
    const ui::ScrollHandle& scroll() const { return scroll_; }
    const std::shared_ptr<WordChecker>& checker() const { return checker_; }
    bool spelling() const { return spelling_; }
    bool sweeping() const { return sweep_task_.has_value(); }
    float bottom_inset() const { return bottom_inset_; }
    void set_bottom_inset(float inset) { bottom_inset_ = inset; }
    // Room the document keeps after its last line; 0 until the window sets it.
    float end_inset() const { return end_inset_; }
    void set_end_inset(float inset) { end_inset_ = inset; }
    const std::shared_ptr<FrameGeometry>& geometry_cell() const { return geometry_; }
    const std::shared_ptr<ElementLayout>& layout_cell() const { return layout_; }
    const std::shared_ptr<RevealRequests>& reveal_cell() const { return reveal_; }
    const std::shared_ptr<SpellingCache>& spell_cache() const { return spell_cache_; }

private:
    SecondColumn build_second(const core::Ulid& alternative, const core::Ulid& take) const;
    void recompute_matches();
    // Steps 1 to 4 and 6 of a caret move, shared by the plain character move.
    void after_caret_move(bool affinity, ui::Context<DocumentView>& cx);
    void report_session_failure(std::string_view operation, const core::SessionError& error) const;
    // One phase of the blink; false when it stops.
    bool blink_step(int flip, ui::Context<DocumentView>& cx);
    // Each frame: the window the blink checks, and the blink again when it paused and the caret
    // is held once more.
    void keep_blink_with(ui::Window& window, ui::Context<DocumentView>& cx);

    // Document and texts.
    core::Session session_;
    shared::spans::KeptText kept_;
    std::optional<SecondColumn> second_;
    std::optional<TakeStack> stack_;
    std::optional<PopupState> popup_;

    // Caret and editing.
    Column column_;
    std::optional<float> goal_x_;
    std::vector<core::Ulid> anchor_path_;
    bool affinity_ = true;
    bool blink_phase_ = true;
    // Resting: stopped after the last move; paused: stopped while the caret was not held, to go
    // on when a frame finds it held again.
    enum class BlinkState : uint8_t { Blinking, Resting, Paused };
    BlinkState blink_ = BlinkState::Paused;
    std::optional<ui::WindowId> blink_window_;
    bool drag_selecting_ = false;
    bool refocus_ = false;
    std::optional<CharRange> marked_range_;
    std::optional<WordBeingTyped> typing_word_;
    CommentAtCaret comments_;
    std::optional<core::Ulid> active_alt_;

    // Pointer hover.
    std::optional<core::Ulid> hover_node_;
    std::optional<core::Ulid> hover_span_;
    std::optional<core::Ulid> hover_label_;
    std::optional<ui::Task<void>> hover_task_;

    FindState find_;
    std::optional<NodeFlash> flash_;
    std::optional<ui::Task<void>> blink_task_;
    std::optional<ui::Task<void>> sweep_task_;
    SweepCursor main_sweep_;
    SweepCursor second_sweep_;

    // Style, focus, platform objects.
    ElementStyle style_;
    ui::FocusHandle focus_handle_;
    ui::ScrollHandle scroll_;
    std::shared_ptr<WordChecker> checker_;
    std::shared_ptr<ClipboardProvider> clipboard_;
    bool spelling_ = true;
    float bottom_inset_ = 0;
    float end_inset_ = 0;
    std::map<shared::SharedText, core::NodeCursor, ByName> remote_carets_;
    std::shared_ptr<ui::InputHandler> input_handler_;

    // Cells shared with the document element.
    std::shared_ptr<FrameGeometry> geometry_;
    std::shared_ptr<ElementLayout> layout_;
    std::shared_ptr<RevealRequests> reveal_;
    std::shared_ptr<std::optional<float>> last_width_;
    std::shared_ptr<ShapeCache> shape_cache_;
    std::shared_ptr<SpellingCache> spell_cache_;
};

}  // namespace penloft::canvas::document
