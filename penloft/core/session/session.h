// Session: the one way the views change a document. It owns the peer that holds the document,
// the document read out of it, the caret and the selection, a cached projection with the
// revision it belongs to, the undo manager with the caret each undo item carries, and the steps
// recorded since the history last took them. Every editing operation records its step before it
// changes the document. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/format/fragment.h"
#include "penloft/core/history/history.h"
#include "penloft/core/history/step_kind.h"
#include "penloft/core/model/blocks.h"
#include "penloft/core/model/choice_points.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/undo_caret.h"
#include "penloft/core/model/utc_time.h"
#include "penloft/core/session/anchored_comment.h"
#include "penloft/core/session/comment_upkeep.h"
#include "penloft/core/session/errors.h"
#include "vorn/common/bytes.h"
#include "vorn/common/version.h"

namespace penloft::core {

class StateChanges;

template <class T>
using SessionResult = std::expected<T, SessionError>;

// A place in the text of one text node.
using CaretPosition = TextPosition;

// Two projected positions; the caret stands at `head`.
struct Selection {
    uint64_t anchor = 0;
    uint64_t head = 0;
    bool operator==(const Selection&) const = default;
};

// The marks text typed at exactly `node` and `offset` takes.
struct TypingMarks {
    Ulid node;
    uint64_t offset = 0;
    std::vector<Mark> marks;
};

// A step recorded by the session that no history has taken yet.
struct PendingStep {
    // The history step it became.
    std::optional<Ulid> written;
    vorn::Frontiers version;
    UtcTime at;
    // While open, `version` follows the document until the next step is recorded.
    bool open = true;
    StepKind kind = StepKind::Typing;
};

// One change of one text node's text that the session's caches took in place; a view replays
// it instead of laying out the whole document again.
struct EditRecord {
    Ulid node;
    uint64_t offset = 0;
    uint64_t deleted = 0;
    std::string inserted;
    // Whether the node had a run in the cached projection.
    bool visible = false;
    // The change's projected position; meaningful only when visible.
    uint64_t position = 0;
    uint64_t old_length = 0;
    // The choice points on the node's path, outermost first.
    std::vector<Ulid> alts;
    bool operator==(const EditRecord&) const = default;
};

// The choice point the caret's commands act on.
struct AltAtCaret {
    Ulid alt;
    // Its children, in order.
    std::vector<Ulid> takes;
    // 1-based; 1 when the configuration names no take among them.
    size_t position = 1;
    bool operator==(const AltAtCaret&) const = default;
};

// Where a caret standing in an unshown take can be found again after a change that hides,
// shows or deletes its text. Lives for one operation.
struct UnshownAnchors {
    struct Entry {
        Ulid alt;
        // Tried in order.
        std::vector<NodeCursor> anchors;
        // The choice point's projected start at capture.
        uint64_t start = 0;
    };
    // The choice points around the caret, outermost first.
    std::vector<Ulid> enclosing;
    // One per shown choice point of `enclosing`, innermost first.
    std::vector<Entry> entries;
};

// What a fork at the caret acts on.
struct ForkTarget {
    // The selection's configuration, when it was made under one.
    std::optional<AltConfiguration> configuration;
    ForkRange form;
    // Projected, in the projection it was found in.
    uint64_t start = 0;
    uint64_t end = 0;
};

class Session {
public:
    // What needs only the document's tree and its projection: run on a thread of its own while
    // the peer takes the document in, and only when the session keeps the document as given.
    using AlongsidePeer = std::function<void(const Document&, const Projection&)>;
    // Over a fresh peer loaded with `document`; the caret at the start. A document handed over
    // (rather than copied) becomes the session's own when it reads back as written; `alongside`,
    // when given, is done by then, or was never called.
    static Session from_document(Document document, const AlongsidePeer& alongside = {});
    // Over a fresh peer that imports `bytes`, checked out for editing at `version` when given.
    [[nodiscard]] static Result<Session> open(vorn::ByteSpan bytes,
                                              const std::optional<vorn::Frontiers>& version,
                                              std::optional<uint64_t> caret,
                                              std::optional<Selection> selection);
    // Over a peer already loaded, with the document read out of it.
    static Session from_peer(Peer peer, Document document, std::optional<uint64_t> caret,
                             std::optional<Selection> selection);
    // Over an empty document whose content arrives as remote edits: the peer holds nothing yet.
    static Session new_document();

    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    ~Session();

    const Peer& peer() const { return peer_; }
    Peer& peer() { return peer_; }
    const Document& document() const { return document_; }

    // --- Caches ---
    // The projection of the document under its own configuration, built at most once per
    // change; a holder may keep it after the session moved on.
    std::shared_ptr<const Projection> projection() const;
    // Reads the document again from the peer and drops what depends on it.
    void refresh_projection();
    uint64_t revision() const { return revision_; }
    uint64_t projection_builds() const { return projection_builds_; }
    // The child indexes from the root to the node; none when no node has the id.
    std::optional<std::vector<size_t>> node_path(const Ulid& node) const;
    // The choice points on the path to the node, outermost first, the node left out.
    std::vector<Ulid> enclosing_alts(const Ulid& node) const;
    // Every choice point, the takes not in use included; no order.
    std::vector<Ulid> alt_ids() const;

    // --- Steps ---
    // Starts a step of `kind` or, for a keystroke of the last step's kind, extends it.
    void commit(StepKind kind);
    const std::vector<PendingStep>& pending_steps() const { return pending_steps_; }
    std::optional<StepKind> last_kind() const { return last_kind_; }

    // --- Caret and selection ---
    const std::optional<CaretPosition>& caret() const { return caret_; }
    bool caret_forward() const { return caret_forward_; }
    const std::optional<Selection>& selection() const { return selection_; }
    const std::optional<std::vector<Ulid>>& alt_context() const { return alt_context_; }
    // Puts the caret at the node's offset exactly, holding to the text after it.
    void set_cursor(const Ulid& node, uint64_t offset);
    // Puts the caret at a projected position, clamped to the document.
    void place_caret(uint64_t position, bool forward);
    // Selects from `anchor` to `head`, counted under `configuration` when given, and puts the
    // caret at the head.
    void move_caret(const std::optional<AltConfiguration>& configuration, uint64_t anchor,
                    uint64_t head, bool forward);
    // The selected chars of the document's plain text, counted under the selection's
    // configuration; empty without a selection.
    std::string selected_text() const;
    // The selection as pieces of text nodes, in projection order.
    std::vector<TextSegment> selection_segments() const;
    // Where a projected position under `configuration` lands; the session is not changed.
    std::optional<CaretPosition> position_under(const AltConfiguration& configuration,
                                                uint64_t position, bool forward) const;
    // The caret's projected position: 0 when no shown text holds it.
    uint64_t caret_offset(const Projection& projection) const;

    // --- Remote edits ---
    // Imports another peer's updates without a step of its own, keeping the caret and the
    // selection on the same text as far as it survives. From another window, `version` is the
    // version the peer shows afterwards. Bytes that would leave no readable document are
    // refused and change nothing.
    [[nodiscard]] SessionResult<void> apply_remote(vorn::ByteSpan bytes,
                                                   const std::optional<vorn::Frontiers>& version);

    // --- Undo ---
    // Whether something was undone (redone) and the session refreshed.
    bool undo();
    bool redo();
    // Whether an undo has a step to take back.
    bool can_undo() const;

    // --- Deleting a range, typing and the caret after an edit ---
    // None of the deletions records a step. A configuration reads the positions in a projection
    // built under it. An alt context lets choice points lying wholly inside the range go whole.
    [[nodiscard]] SessionResult<void> delete_range(
        const std::optional<AltConfiguration>& configuration, uint64_t start, uint64_t end,
        const std::optional<std::vector<Ulid>>& alt_context);
    // Over the cached projection; the whole document is emptied to one empty text when the
    // range covers it and no choice point in view could survive otherwise.
    [[nodiscard]] SessionResult<void> delete_in_view(
        uint64_t start, uint64_t end, const std::optional<std::vector<Ulid>>& alt_context);
    // Plans every deletion in `projection` first; a marker the document lacks or holds as its
    // root refuses the whole plan before anything changed.
    [[nodiscard]] SessionResult<void> delete_over(
        const Projection& projection, uint64_t start, uint64_t end,
        const std::optional<std::vector<Ulid>>& alt_context);
    // Where a projected position lands after an edit: in `preferred` when one of its runs holds
    // it, else by the resolution rule. The caret is not moved.
    std::optional<CaretPosition> caret_at(uint64_t position, const std::optional<Ulid>& preferred,
                                          bool forward) const;

    // Types `text` at the caret, deleting a non-empty selection first.
    [[nodiscard]] SessionResult<void> replace_selection(std::string_view text);
    // Puts `text` over the projected range [start, end).
    [[nodiscard]] SessionResult<void> insert_text(uint64_t start, uint64_t end,
                                                  std::string_view text);
    // Puts `text` over each projected range, the last range first so that earlier ones keep
    // their places, as one edit step and one undo item; the next keystroke starts a step of its
    // own. A range that cannot be replaced stays as it was and the others still are: the
    // errors, one per such range, in the order tried.
    std::vector<SessionError> replace_ranges(std::span<const OffsetRange> ranges,
                                             std::string_view text);
    // Two hyphens typed in this typing step before the caret become one em dash.
    [[nodiscard]] SessionResult<bool> dash_from_hyphens();
    // The two characters at the node's offset become one em dash, as a step of its own.
    [[nodiscard]] SessionResult<bool> insert_dash(const Ulid& node, uint64_t offset);
    // Brings the cached document and projection in step with a change of one text node the
    // peer already holds, without a rebuild where it can; any doubt rebuilds from the peer.
    void after_text_edit(const Ulid& node, uint64_t offset, uint64_t deleted,
                         std::string_view inserted);
    // The shown choice points enclosing the caret, outermost first; empty when the caret is
    // not in shown text.
    std::vector<Ulid> caret_alts() const;
    // Text typed at the caret, while it stays there, carries exactly `marks`.
    void set_typing_marks(std::vector<Mark> marks);
    // The typing marks when they were stored at the caret; they are cleared in any case.
    std::optional<std::vector<Mark>> take_typing_marks();
    uint64_t typed_run() const { return typed_run_; }
    // Entry i raised the revision from edit_log_base() + i by one.
    const std::vector<EditRecord>& edit_log() const { return edit_log_; }
    uint64_t edit_log_base() const { return edit_log_base_; }

    // --- History ---
    // Moves the pending steps into `history` (a load step first when it has none); the last
    // stays pending, as keystrokes may still extend it.
    void write_steps(History& history);
    // Writes the steps, then moves the document to the step (History::go_to_step); the caret
    // and the selection stay for the view to place again.
    [[nodiscard]] HistoryResult<GoneToStep> go_to_step(History& history, const Ulid& step);
    // Writes the steps, moves the document to the step (History::move_to_step) and puts the
    // configuration's takes in use as one switch step, none when they are in use already. A
    // failed switch leaves the takes switched before it. The caret is left to the caller.
    [[nodiscard]] HistoryResult<void> select_version(History& history, const Ulid& step,
                                                     const AltConfiguration& configuration);

    // --- Marks, comments, moving blocks ---
    // Applies the mark over the selection's text, or removes it when it covers every piece
    // already; with no text selected it toggles the marks the next typed text takes. Whether the
    // document changed.
    [[nodiscard]] SessionResult<bool> toggle_mark(Mark mark);
    // What text typed at the caret takes: the typing marks, else the marks of the char before.
    std::vector<Mark> marks_at_caret() const;
    // The marks that cover every selected piece of text.
    std::vector<Mark> marks_over_selection() const;

    // A new open comment on the pieces of text; its id.
    [[nodiscard]] SessionResult<Ulid> add_comment(const std::vector<TextSegment>& pieces,
                                                  const Author& author, std::string body);
    // A new comment on the selection's text.
    [[nodiscard]] SessionResult<Ulid> add_comment_at(const Author& author, std::string body);
    // The new reply's id.
    [[nodiscard]] SessionResult<Ulid> reply(const Ulid& comment, const Author& author,
                                            std::string body);
    // False, with no step, when the comment is resolved already (open, for reopening).
    [[nodiscard]] SessionResult<bool> resolve_comment(const Ulid& comment, const Author& by);
    [[nodiscard]] SessionResult<bool> reopen_comment(const Ulid& comment);
    // Every comment with words left in the tree, by the place of its first anchor.
    std::vector<AnchoredComment> comments() const;
    std::optional<AnchoredComment> comment(const Ulid& comment) const;
    // The open comments shown on the page, by where they first show.
    std::vector<AnchoredComment> open_comments_in_view() const;
    // The open shown comment first showing after (before) the projected position; no wrapping.
    std::optional<AnchoredComment> next_comment(uint64_t position) const;
    std::optional<AnchoredComment> previous_comment(uint64_t position) const;

    // Moves the node's block, with what `extent` takes along, before the block holding `place`
    // (the end without one), re-indenting a list item to `target_depth`; one step, the caret at
    // the moved text.
    [[nodiscard]] std::expected<void, MoveError> move_blocks(const Ulid& block, ExtentKind extent,
                                                             const std::optional<Ulid>& place,
                                                             std::optional<uint8_t> target_depth);
    // Moves the siblings `first`..`last` before `destination` (the end without one); the caret
    // is left to the caller.
    [[nodiscard]] SessionResult<void> move_run(const Ulid& first, const Ulid& last,
                                               const std::optional<Ulid>& destination);

    // --- Deleting and joining ---
    // Each answers whether the document changed. A non-empty selection is deleted instead, the
    // count ignored; at a block boundary the two blocks join, and Backspace at a list item's
    // start first makes it a paragraph. A run of one kind of deletion is one step.
    [[nodiscard]] SessionResult<bool> delete_backward(uint64_t count);
    [[nodiscard]] SessionResult<bool> delete_forward(uint64_t count);
    // Back to the word's start, or forward to its end, never past the caret's block; at least
    // one char. The next keystroke starts a step of its own.
    [[nodiscard]] SessionResult<bool> backspace_word();
    [[nodiscard]] SessionResult<bool> delete_word();
    // Deletes [min, max) of the two positions, counted under `snapshot` when given, and puts the
    // caret at the range's start. Records no step.
    [[nodiscard]] SessionResult<bool> delete_selection(
        uint64_t anchor, uint64_t head, const std::optional<AltConfiguration>& snapshot,
        const std::optional<std::vector<Ulid>>& alt_context);
    // Deletes the run of markers that ends (backward) or starts (forward) at the caret, as a
    // step of its own; the block keeps the kind of its first markers. Text nodes never merge.
    [[nodiscard]] SessionResult<bool> join_paragraphs(bool forward);
    // The projected position where the word at or next to `position` ends (forward) or starts.
    uint64_t word_boundary(uint64_t position, bool forward) const;
    // Whether the node is a text of the document, shown or not, with at least `offset` chars.
    bool caret_fits(const Ulid& node, uint64_t offset) const;
    // Where a stable cursor stands now; none when there is none or it no longer resolves.
    std::optional<CaretPosition> resolve_cursor(const std::optional<NodeCursor>& cursor);

    // --- Breaks ---
    // Enter: continues a list item with a new item, leaves an empty one by a level, and makes
    // a paragraph anywhere else.
    [[nodiscard]] SessionResult<void> paragraph_break();
    // Refused inside a choice point unless the caret stands at the very end of the document.
    [[nodiscard]] SessionResult<void> insert_break(MarkerKind kind);
    // Deletes a non-empty selection, puts a marker of `kind` at the caret and the caret after
    // it, as one step.
    [[nodiscard]] SessionResult<void> break_at_caret(MarkerKind kind);

    // --- Block kinds ---
    struct CaretProjection {
        std::shared_ptr<const Projection> projection;
        uint64_t position = 0;
    };
    // The cached projection when it shows the caret, else one that puts in use every take on
    // the caret's path; with the caret's position in it (0 when it has none).
    CaretProjection caret_projection() const;
    // The markers that open the caret's block.
    std::vector<MarkerEntry> markers_at_caret() const;
    // Where the text of the caret's block begins.
    uint64_t block_text_start() const;
    std::optional<uint8_t> heading_level_at_caret() const;
    // The first item marker of the caret's block, when the block is no heading.
    std::optional<MarkerKind> list_at_caret() const;
    // Whether shown text in [start, end) lies inside a choice point.
    bool range_touches_alt(uint64_t start, uint64_t end) const;
    // The caret's block gets exactly one marker, of `kind`, as a step of kind `step`; the first
    // block gets one at the document's start. The caret stays.
    [[nodiscard]] SessionResult<void> set_block_kind(MarkerKind kind, StepKind step);
    // Deletes [start, end), then sets the kind of the block at `start`, as one step.
    [[nodiscard]] SessionResult<bool> apply_block_kind(uint64_t start, uint64_t end,
                                                       MarkerKind kind, StepKind step);
    // After typed text ending in a space: "- ", "* " or digits with ". " typed at the start of
    // a paragraph make it a list item; one to six "#" and a space, a heading. The typed prefix
    // goes. False when the conditions do not hold.
    [[nodiscard]] SessionResult<bool> paragraph_from_typing();
    [[nodiscard]] SessionResult<bool> heading_from_typing();

    // --- Choice points: takes, forks, collapse, escape and a caret in an unshown take ---
    // The innermost choice point around a caret that no shown text holds.
    std::optional<Ulid> hidden_caret_alt() const;
    // The choice point around the caret, or touching it (the one before first); found once
    // per revision and caret, as every frame asks for it more than once.
    std::optional<AltAtCaret> alt_at_caret() const;
    [[nodiscard]] SessionResult<Ulid> take_in_use(const Ulid& alt) const;
    [[nodiscard]] SessionResult<void> select_take(const Ulid& alt, const Ulid& take);
    // Negative: the previous take; else the next, wrapping. False when nothing is to cycle.
    [[nodiscard]] SessionResult<bool> cycle_take(int64_t direction);
    // A copy of the take in use becomes the last take, in use and selected.
    [[nodiscard]] SessionResult<void> add_take(const Ulid& alt);
    // A choice point keeps at least one take.
    [[nodiscard]] SessionResult<void> delete_take(const Ulid& alt, const Ulid& take);
    // Empty or absent text removes the label (the name).
    [[nodiscard]] SessionResult<void> label_take(const Ulid& alt, const Ulid& take,
                                                 const std::optional<std::string>& label);
    [[nodiscard]] SessionResult<void> name_alt(const Ulid& alt,
                                               const std::optional<std::string>& name);
    // The selection, or the word on or just before the caret.
    [[nodiscard]] SessionResult<ForkTarget> word_at_caret() const;
    // Makes the fork target a choice point of two equal takes; the caret ends inside it.
    [[nodiscard]] SessionResult<void> fork();
    // The take in use replaces the choice point at the caret. False when there is none.
    [[nodiscard]] SessionResult<bool> collapse();
    // Takes the caret just past the choice point it stands in, making an empty text there when
    // nothing follows. False when the caret is in none; never fails.
    bool escape();
    // None when the caret is in view.
    std::optional<UnshownAnchors> anchor_unshown_caret(const Projection& projection);
    std::optional<CaretPosition> restore_unshown_caret(const UnshownAnchors& anchors,
                                                       const Projection& projection);
    // Where the choice point's shown text ends; none when it is not shown.
    std::optional<uint64_t> alt_end(const Ulid& alt) const;

    // --- Copy and paste ---
    // The selection as a clipboard fragment; none without a selection or with nothing in it.
    std::optional<Fragment> copy_fragment() const;
    // A fragment as the clipboard's RTF or HTML, each choice point copied whole with the take
    // that was in use.
    static std::expected<std::string, ConfigurationError> selection_rtf(const Fragment& fragment);
    static std::expected<std::string, ConfigurationError> selection_html(const Fragment& fragment);
    // A fragment as the clipboard's plain text: what the Text export writes of it, without the
    // line feed that ends the file.
    static std::expected<std::string, ConfigurationError> selection_plain_text(
        const Fragment& fragment);
    // The whole document as Markdown, with one line feed after a text that is not empty.
    static std::expected<std::string, ConfigurationError> markdown(
        const DocNode& root, const AltConfiguration& configuration, const MarksMap& marks);
    // Puts the fragment in place of the selection, or at the caret, as one paste step: texts
    // alone flow into the caret's text with their marks and the comments around them; anything
    // else goes in under fresh ids between the halves of the caret's text. Markers are refused
    // inside a choice point before anything changes.
    [[nodiscard]] SessionResult<void> paste(const Fragment& fragment);
    // Plain text, its line ends normalised: without a line feed it is typed; with one, a single
    // line feed is a line break and more a paragraph break, all as one paste step. Empty text
    // changes nothing.
    [[nodiscard]] SessionResult<void> paste_text(std::string_view text);

private:
    // `anchors_left_out` as the read that gave `document` said (read_document); true when not
    // known.
    Session(Peer peer, Document document, bool anchors_left_out, std::optional<CaretPosition> caret,
            std::optional<Selection> selection);
    static Session from_read(Peer peer, Document document, bool anchors_left_out,
                             std::optional<uint64_t> caret, std::optional<Selection> selection);

    // Brings the cached document and projection in step with the peer's state from the changes
    // the engine reported since the document was read. False, with the caches possibly half
    // patched, when the changes cannot all be placed: the document must be read anew.
    bool patch_changed_state();
    // Patches the caches from the changes, or reads the document anew.
    Result<void> catch_up_with_peer();
    // An unreadable document (a peer that holds none at its version) leaves the caches as they
    // were.
    Result<void> read_document_anew();
    void record_step(StepKind kind);
    void remember_caret();
    void end_merging();
    void clear_on_placement();
    bool undo_or_redo(bool redo);
    struct DeletionPlan;
    [[nodiscard]] SessionResult<DeletionPlan> plan_deletion(
        const Projection& projection, uint64_t start, uint64_t end,
        const std::optional<std::vector<Ulid>>& alt_context) const;
    [[nodiscard]] SessionResult<void> carry_out(const DeletionPlan& plan);
    [[nodiscard]] SessionResult<void> give_peer_its_document();
    // After an import: gathers what peers wrote apart into the one document read, and answers
    // whether the peer holds a document yet.
    [[nodiscard]] SessionResult<bool> gather_imported_document();
    // After an undo, a redo or an import: nodes that came to share a ULID are parted as another
    // peer's edit, so that no undo takes it back. Never fails: nothing parted leaves the document
    // as it was.
    void part_shared_ulids();
    // Makes `edit` on a copy of the peer and imports what it wrote, so that the change enters
    // as another peer's and no undo takes it back. Whether `edit` changed anything.
    [[nodiscard]] SessionResult<bool> edit_apart(const std::function<Result<bool>(Peer&)>& edit);
    // Drops the selection, deleting it when it is not empty, and answers where text goes in its
    // place.
    [[nodiscard]] SessionResult<CaretPosition> insertion_point();
    // Where text goes at `start` of `shown` once a range before it was deleted. A deletion that
    // left no text there falls back on the session's own view, and one that left none at all
    // makes the empty text an empty document types into.
    [[nodiscard]] SessionResult<CaretPosition> place_after_deletion(const Projection& shown,
                                                                    uint64_t start,
                                                                    std::span<const Ulid> alts);
    [[nodiscard]] SessionResult<void> insert_typed(const CaretPosition& at, std::string_view text,
                                                   const std::optional<std::vector<Mark>>& marks);
    // The caret's projected position when the projection shows it.
    std::optional<uint64_t> shown_caret(const Projection& projection) const;
    // Whether a marker of the run lies inside a choice point.
    bool run_inside_alt(std::span<const MarkerEntry> run) const;

    // After a change made with `anchors` captured: the former caret when its text still holds
    // it, else a place found from the anchors.
    void settle_unshown_caret(const std::optional<UnshownAnchors>& anchors,
                              const std::optional<CaretPosition>& former);
    std::optional<AltAtCaret> find_alt_at_caret() const;

    // --- Paste ---
    // Runs `edit` as one paste step, recorded first, whose inner edits record none.
    [[nodiscard]] SessionResult<void> in_paste_step(
        const std::function<SessionResult<void>()>& edit);
    [[nodiscard]] SessionResult<void> paste_texts(CaretPosition at, const Fragment& fragment);
    // Plain text with a line feed: its pieces typed between line and paragraph breaks.
    [[nodiscard]] SessionResult<void> paste_lines(std::string_view text);
    // Puts the nodes between the halves of `at`'s text and the caret at the start of the second.
    [[nodiscard]] SessionResult<void> paste_nodes_at(const CaretPosition& at,
                                                     const Fragment& fragment);

    Peer peer_;
    Document document_;
    std::optional<CaretPosition> caret_;
    bool caret_forward_ = true;
    std::optional<Selection> selection_;
    std::optional<AltConfiguration> configuration_snapshot_;
    std::optional<std::vector<Ulid>> alt_context_;
    std::optional<TypingMarks> typing_marks_;
    uint64_t typed_run_ = 0;
    std::unique_ptr<StateChanges> state_changes_;
    CommentUpkeep comment_upkeep_;
    mutable std::shared_ptr<const Projection> projection_cache_;
    mutable uint64_t projection_builds_ = 0;
    struct NodePathCache {
        Ulid node;
        std::vector<size_t> path;
    };
    // The paths found last, the newest at the back; each is walked again before it is trusted.
    mutable std::vector<NodePathCache> node_paths_found_;
    struct AltAtCaretCache {
        uint64_t revision = 0;
        std::optional<CaretPosition> caret;
        std::optional<AltAtCaret> answer;
    };
    mutable std::optional<AltAtCaretCache> alt_at_caret_cache_;
    uint64_t revision_ = 0;
    uint64_t edit_log_base_ = 0;
    std::vector<EditRecord> edit_log_;
    UndoSetup undo_;
    bool undo_group_open_ = false;
    std::optional<StepKind> last_kind_;
    bool in_compound_ = false;
    std::vector<PendingStep> pending_steps_;
    vorn::Frontiers base_version_;
    UtcTime created_at_;
};

// The projected range the node's shown text covers; none when no shown text lies in it.
std::optional<OffsetRange> node_span(std::span<const TextEntry> texts, const Ulid& node);

// The first text node of the subtree in reading order, entering a choice point only through its
// take in use.
std::optional<Ulid> first_text_in_view(const DocNode& node, const AltConfiguration& configuration);

// The projected position of a place in a text; 0 when no shown text holds it.
uint64_t projected_offset(const Projection& projection, const CaretPosition& position);

// A projected position resolved with the preferred side, then forward, then backward.
std::optional<CaretPosition> resolve_position(const Projection& projection, uint64_t position,
                                              bool forward);

}  // namespace penloft::core
