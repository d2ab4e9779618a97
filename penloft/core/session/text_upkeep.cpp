// Keeping the cached document and projection in step with a change of one text node's text
// without a rebuild, and the choice points the caret stands in.
#include <algorithm>
#include <limits>
#include <set>

#include "penloft/core/model/text_runs.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

// Past this many records the log keeps only the newest half.
constexpr size_t edit_log_cap = 256;
constexpr size_t edit_log_kept = 128;

}  // namespace

// Lists the choice points around the caret from the outermost inwards. An empty list can mean that
// none encloses it, that one on the way has another take in use, or that the path or offset no
// longer fits the cached document.
std::vector<Ulid> Session::caret_alts() const {
    if (!caret_) return {};
    const auto path = node_path(caret_->node);
    if (!path) return {};
    std::vector<Ulid> alts;
    const DocNode* current = &document_.root;
    for (const size_t index : *path) {
        const auto* children = current->children();
        if (!children || index >= children->size()) return {};
        const DocNode& child = (*children)[index];
        // Here current is still the parent, so the test asks whether the child on the caret's path
        // is the take in use.
        if (const auto* alt = current->get<AltNode>()) {
            const auto chosen = document_.configuration.find(alt->id);
            const bool in_use =
                chosen == document_.configuration.end() ? index == 0 : chosen->second == child.id();
            if (!in_use) return {};
            alts.push_back(alt->id);
        }
        current = &child;
    }
    // An offset equal to the length is accepted: it is the place after the last character.
    const auto* text = current->get<TextNode>();
    if (!text || text->text.char_count() < caret_->offset) return {};
    return alts;
}

// Must run once the peer holds the edit and while the cached document still holds the old text,
// because it replays the same edit on the cache. The offset and the deleted length count
// characters. Where the replay cannot be trusted to fit, it falls back to refresh_projection and
// writes no edit record.
void Session::after_text_edit(const Ulid& node, uint64_t offset, uint64_t deleted,
                              std::string_view inserted) {
    auto text_runs = peer_.text_lookup(node);
    if (!text_runs) {
        refresh_projection();
        return;
    }
    // Read once from the edited text; the comment anchors and the mark ranges below are both
    // derived from these runs.
    const std::vector<vorn::TextDelta> runs = text_runs->to_delta();
    std::optional<std::vector<CommentAnchor>> anchors;
    if (!peer_.comments_empty()) {
        anchors = anchors_of_runs(runs);
        const auto cached = document_.anchors.find(node);
        const std::set<Ulid> before =
            cached == document_.anchors.end() ? std::set<Ulid>() : comment_ids(cached->second);
        // A comment that lost its last range here, or gained one, changes more than this text.
        if (comment_ids(*anchors) != before) {
            refresh_projection();
            return;
        }
    }
    const auto path = node_path(node);
    if (!path) {
        refresh_projection();
        return;
    }

    // Unlike caret_alts, this collects the choice points on the path whether or not their take is
    // in use, since the record also covers edits in unshown text.
    std::vector<Ulid> alts;
    DocNode* current = &document_.root;
    for (const size_t index : *path) {
        if (current->get<AltNode>()) alts.push_back(current->id());
        current = &(*current->children())[index];
    }
    auto* text = current->get<TextNode>();
    const uint64_t old_length = text ? text->text.char_count() : 0;
    // The first comparison keeps offset + deleted from wrapping round, which would let a huge
    // length pass the range check after it.
    if (!text || deleted > std::numeric_limits<uint64_t>::max() - offset ||
        offset + deleted > old_length) {
        refresh_projection();
        return;
    }

    // Moving the pointer out of the cache means a use count of 1 shows that nobody else holds the
    // projection; left in the cache, it would count one more.
    std::shared_ptr<const Projection> shared = std::move(projection_cache_);
    std::shared_ptr<Projection> shown;
    if (!shared) {
        // Built before the text is replaced, so like a cached projection it still has the old
        // length, which adjust_text_length expects.
        shown = std::make_shared<Projection>(
            Projection::build(document_.root, document_.configuration));
        ++projection_builds_;
    } else if (shared.use_count() == 1) {
        // Made non-const by Session::projection, and no view holds it.
        shown = std::const_pointer_cast<Projection>(std::move(shared));
    } else {
        // Another holder keeps its projection unchanged; the patch goes to a copy.
        shown = std::make_shared<Projection>(*shared);
    }

    // Offsets are turned from characters into bytes because substr counts bytes. For "abcd" with
    // offset 1, two characters deleted and "X" inserted, the pieces are "a", "X" and "d".
    const std::string_view was = text->text.str();
    text->text = Rope::spliced(was.substr(0, text->text.byte_offset(offset)), inserted,
                               was.substr(text->text.byte_offset(offset + deleted)));
    const uint64_t new_length = text->text.char_count();
    if (anchors) {
        if (anchors->empty()) {
            document_.anchors.erase(node);
        } else {
            document_.anchors[node] = std::move(*anchors);
        }
    }
    set_node_marks(document_.marks, node, mark_ranges_of_runs(runs));

    EditRecord record{node,  offset, deleted,    std::string(inserted),
                      false, 0,      old_length, std::move(alts)};
    const auto run = std::ranges::find_if(
        shown->texts, [&](const TextEntry& entry) { return entry.node == node; });
    if (run != shown->texts.end()) {
        record.visible = true;
        // A run shown from 40 whose local range starts at 0 puts an edit at offset 3 at position
        // 43.
        record.position = run->global.start + offset - run->local.start;
    }
    // If the length cannot be adjusted, the cache stays empty, and the projection has to be built
    // anew.
    if (shown->adjust_text_length(node, old_length, new_length))
        projection_cache_ = std::move(shown);

    ++revision_;
    edit_log_.push_back(std::move(record));
    if (edit_log_.size() > edit_log_cap) {
        // The 257th record drops 129 and keeps 128, so the next trim comes 129 edits later and not
        // with the very next one.
        const size_t dropped = edit_log_.size() - edit_log_kept;
        edit_log_.erase(edit_log_.begin(),
                        edit_log_.begin() + static_cast<std::ptrdiff_t>(dropped));
        // The base counts the records dropped so far, so index i in the log remains record base +
        // i overall.
        edit_log_base_ += dropped;
    }
}

}  // namespace penloft::core
