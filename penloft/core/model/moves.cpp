// The repair works on a copy of the source text: moved to the version last repaired and then to
// the version of everything that did not see the move, what the second move does to it is
// exactly what the other writers did to the text meanwhile, in the source's own positions.
#include "penloft/core/model/moves.h"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <limits>
#include <map>
#include <variant>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/rope.h"
#include "vorn/common/key_hasher.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/cursor_resolution.h"

namespace penloft::core {

using Unit = vorn::TextHandler::PosUnit;

namespace {

constexpr std::string_view move_key_prefix = "moved:";
constexpr std::string_view repair_key_prefix = "repaired:";
constexpr std::string_view fork_key_prefix = "forked:";
constexpr std::string_view unmoved_key_prefix = "unmoved:";
constexpr std::string_view cut_tail_suffix = "~tail";
constexpr std::string_view cut_head_suffix = "~head";

// Where a character stands in a text now: its index and whether it is still there, or, when
// gone, the index of the place it left.
std::optional<PlaceNow> locate(const vorn::VornDoc& doc, const vorn::ContainerID& text, vorn::ID id) {
    if (id == no_copy) return std::nullopt;
    return place_now(doc, text, id);
}

// Whether the change holding `id` saw `move`.
bool saw(const vorn::VornDoc& doc, vorn::ID id, vorn::ID move) {
    const auto vv = doc.frontiers_to_vv(vorn::Frontiers(id));
    return !vv || vv->includes_id(move);
}

}  // namespace

bool change_saw(const vorn::VornDoc& doc, vorn::ID later, vorn::ID earlier) {
    const auto seen = doc.frontiers_to_vv(vorn::Frontiers(later));
    return seen && seen->includes_id(earlier);
}

vorn::VersionVector version_without(const vorn::VornDoc& doc, const vorn::VersionVector& from,
                                    vorn::ID move) {
    vorn::VersionVector out;
    for (const auto& [peer, end] : doc.oplog_vv()) {
        vorn::Counter lo = std::min(from.get_or_zero(peer), end);
        vorn::Counter hi = end;
        // The mover's own changes after its move all saw it.
        if (peer == move.peer) hi = std::min(hi, move.counter);
        lo = std::min(lo, hi);
        // A peer's changes each see the one before: the first that saw the move splits them.
        while (lo < hi) {
            const vorn::Counter mid = lo + (hi - lo) / 2;
            if (saw(doc, vorn::ID{peer, mid}, move)) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        if (lo > 0) out.set(peer, lo);
    }
    return out;
}

namespace {

// Another move out of the same source, as the source node's notes tell: what its note says it
// took, and every character it has a copy of, with what its repairs took; both sorted.
struct NotedMove {
    vorn::ID move;
    std::vector<vorn::ID> taken;
    std::vector<vorn::ID> claimed;
    // The nodes its stretches went to.
    std::vector<Ulid> nodes;
    // Its kind as its note tells it: a tail, a fork's head, unset for an undo's or a redo's.
    std::optional<bool> cut_tail;
    // Its copies, each with the character it stands for.
    std::vector<std::pair<vorn::ID, vorn::ID>> copies;
};

// Every move but `record`'s that the source node's meta map notes, with its repair note.
std::vector<NotedMove> other_moves_noted(const vorn::VornDoc& doc, const MoveRecord& record) {
    std::vector<NotedMove> out;
    const auto meta = vorn::try_get_map(doc, record.source_meta);
    if (!meta) return out;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return out;
    const auto& entries = value.as_map();
    for (const auto& [key, entry] : entries) {
        const auto other = move_of_key(key);
        if (!other || *other == record.move || entry.kind() != vorn::VornValue::Kind::String)
            continue;
        auto note = read_move_value(entry.as_string());
        if (!note) continue;
        std::vector<std::pair<vorn::ID, vorn::ID>> copied;
        size_t n = 0;
        for (const auto& [node, copies] : note->copies) {
            for (const vorn::ID copy : copies) {
                if (n < note->taken.size()) copied.emplace_back(copy, note->taken[n]);
                ++n;
            }
        }
        std::sort(note->taken.begin(), note->taken.end());
        NotedMove noted{*other, note->taken, std::move(note->taken), {},
                        note->cut_tail, std::move(copied)};
        for (const auto& [node, copies] : note->copies)
            noted.nodes.push_back(node);
        for (const NotedCopy& copy : repaired_copies(value, *other))
            noted.claimed.push_back(copy.source);
        std::sort(noted.claimed.begin(), noted.claimed.end());
        noted.claimed.erase(std::unique(noted.claimed.begin(), noted.claimed.end()),
                            noted.claimed.end());
        out.push_back(std::move(noted));
    }
    return out;
}

bool keeps_against(const vorn::VornDoc& doc, const MoveRecord& record, const NotedMove& other) {
    return copies_stay_against(doc, {record.move, record.taken, record.note.cut_tail},
                               {other.move, other.taken, other.cut_tail});
}

// Whether a move's copies lie in the source itself, where an undo of it gave them back together:
// the first tells.
bool given_back_to_source(const vorn::VornDoc& doc, const MoveRecord& record, const NotedMove& other) {
    return !other.copies.empty() && locate(doc, record.source, other.copies.front().first).has_value();
}
bool given_back_to_source(const vorn::VornDoc& doc, const MoveRecord& record) {
    for (const auto& [node, copies] : record.note.copies) {
        if (!copies.empty()) return locate(doc, record.source, copies.front()).has_value();
    }
    return false;
}

// An undo's move out of a text it deleted, and a rival that carried text out of it into nodes
// that went with it, as a fork unaware of the undo cuts a tail into the take the undo dropped:
// its copies go, and what others typed there before it came is the undo's to carry out.
bool copies_went_with_deleted_source(const MoveRecord& record, const NotedMove& rival,
                                     const NodeLives& lives) {
    return record.out_of_deleted_text && lives && !rival.nodes.empty() &&
           std::ranges::none_of(rival.nodes, lives);
}
// The same seen from that rival: every node it carried text to is gone, while the undo's or
// redo's move out of its source carried the text to a node that lives.
bool went_with_source_against(const MoveRecord& record, const NotedMove& other,
                              const NodeLives& lives) {
    return lives && !other.cut_tail && !record.pieces.empty() &&
           std::ranges::any_of(other.nodes, lives) &&
           std::ranges::none_of(record.pieces,
                                [&](const MovedPiece& piece) { return lives(piece.node); });
}

// Of those, the moves that did not see this move, nor this move them.
std::vector<RivalMove> rivals_among(const vorn::VornDoc& doc, const MoveRecord& record,
                                    const std::vector<NotedMove>& noted, const NodeLives& lives) {
    std::vector<RivalMove> rivals;
    const auto seen = doc.frontiers_to_vv(vorn::Frontiers(record.move));
    for (const NotedMove& other : noted) {
        if (seen && seen->includes_id(other.move)) continue;
        const auto other_seen = doc.frontiers_to_vv(vorn::Frontiers(other.move));
        if (other_seen && other_seen->includes_id(record.move)) continue;
        const bool yields =
            copies_went_with_deleted_source(record, other, lives) ||
            (keeps_against(doc, record, other) && !went_with_source_against(record, other, lives));
        rivals.push_back({other.move, other.taken, yields, given_back_to_source(doc, record, other),
                          other.cut_tail == std::optional(true)});
    }
    return rivals;
}

// The change of the source between two versions of the copy, and the ids of the source's
// characters at both.
struct SourceChange {
    std::vector<vorn::ID> before;
    std::vector<vorn::TextDelta> delta;
    std::vector<vorn::ID> after;
};

// The source's characters at `from`, and what moving on to `to` did to it.
Result<SourceChange> source_change(vorn::TextPast& copy, const vorn::VornDoc& doc,
                                   const vorn::VersionVector& from, const vorn::VersionVector& to) {
    SourceChange change;
    TRY(copy.move_to(doc, from));
    change.before = copy.ids();
    change.delta = TRY(copy.move_to(doc, to));
    change.after = copy.ids();
    return change;
}

bool holds(const std::vector<vorn::ID>& sorted, vorn::ID id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

// One character of the moved stretch, as the copy's version counts it.
struct PieceAt {
    size_t piece = 0;
    size_t index = 0;
};

struct Insert {
    PieceAt at;
    std::string text;
    vorn::StyleMap styles;
    // Where the text stands in the source at the new version.
    uint64_t source_pos = 0;
    // Per character, whether it is still in the source for this repair to take; what another
    // repair or a move took already, or someone deleted, is not copied again.
    std::vector<bool> taken;
    // The source character of each it takes.
    std::vector<vorn::ID> sources;
    // Each of its characters in the source at the new version, taken or not.
    std::vector<vorn::ID> origins;
    // Typed into what a rival move keeps: the rival's repair takes it.
    bool rivals = false;
    // The styles of each source it takes as the source holds it now.
    std::vector<vorn::StyleMap> styles_now;
};

// The characters of `text` whose flag is set.
std::string taken_part(std::string_view text, const std::vector<bool>& taken) {
    std::string out;
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n) {
        size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        if (n < taken.size() && taken[n]) out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// A place in one of the texts a stretch's copies lie in.
struct Spot {
    vorn::ContainerID text;
    uint64_t index = 0;
    bool present = false;
};

// Where the copies of a move's stretch stand. Most lie in their piece's target; text that a
// repair typed beside a copy a later move had taken on lies where that move put the copy, in the
// text the repair's claim names.
class TwinPlaces {
public:
    TwinPlaces(const vorn::VornDoc& doc, const MoveRecord& record, const LaterCopies& later_copies)
        : doc_(doc), record_(record), later_copies_(later_copies) {}

    // The twin, in its piece's target or the text its claim names.
    std::optional<Spot> find(const MovedPiece& piece, vorn::ID twin) {
        if (twin == no_copy) return std::nullopt;
        if (const auto found = locate(doc_, piece.target, twin))
            return Spot{piece.target, found->index, found->present};
        if (!claimed_in_) {
            claimed_in_.emplace();
            for (const Claim& claim : record_.claims) claimed_in_->try_emplace(claim.copy, claim.target);
        }
        const auto claimed = claimed_in_->find(twin);
        if (claimed == claimed_in_->end() || claimed->second == piece.target) return std::nullopt;
        const auto found = locate(doc_, claimed->second, twin);
        if (!found) return std::nullopt;
        return Spot{claimed->second, found->index, found->present};
    }

    // The same, but a twin gone from there that a later move took on stands where that move's
    // copy of it does, while that one is there: text typed beside it goes there too.
    std::optional<std::pair<Spot, std::optional<Ulid>>> now(const MovedPiece& piece, vorn::ID twin) {
        const auto found = find(piece, twin);
        if (!found) return std::nullopt;
        if (found->present || !later_copies_) return std::pair(*found, std::nullopt);
        for (const LaterCopy& later : later_copies_(found->text, twin)) {
            const auto at = later.node ? locate(doc_, later.text, later.id) : std::nullopt;
            if (at && at->present) return std::pair(Spot{later.text, at->index, true}, later.node);
        }
        return std::pair(*found, std::nullopt);
    }

private:
    const vorn::VornDoc& doc_;
    const MoveRecord& record_;
    const LaterCopies& later_copies_;
    std::optional<vorn::HashMap<vorn::ID, vorn::ContainerID>> claimed_in_;
};

// Where text typed before character `index` of a piece goes, and the node of that text when it
// is not the piece's: before the nearest copy after it, else after the nearest copy before it,
// else where the stretch began. Before a copy that a later move carried off, while the copy
// before still stands, it stays behind with that one: typed before a stretch's first character,
// it was not the later move's to take.
std::pair<Spot, std::optional<Ulid>> place_in_target(const vorn::VornDoc& doc, TwinPlaces& places,
                                                     const MovedPiece& piece, size_t index) {
    const auto after_nearest_before = [&]() -> std::optional<std::pair<Spot, std::optional<Ulid>>> {
        for (size_t i = std::min(index, piece.twins.size()); i-- > 0;) {
            if (piece.twins[i] == no_copy) continue;
            if (auto found = places.now(piece, piece.twins[i])) {
                if (found->first.present) ++found->first.index;
                return found;
            }
        }
        return std::nullopt;
    };
    for (size_t i = index; i < piece.twins.size(); ++i) {
        if (piece.twins[i] == no_copy) continue;
        if (const auto found = places.now(piece, piece.twins[i])) {
            if (found->second) {
                const auto before = after_nearest_before();
                if (before && !before->second && before->first.present) return *before;
            }
            return *found;
        }
    }
    if (const auto before = after_nearest_before()) return *before;
    if (piece.first_twin) {
        if (const auto found = locate(doc, piece.target, *piece.first_twin))
            return {Spot{piece.target, found->index, found->present}, std::nullopt};
    }
    if (piece.follows) {
        if (const auto found = locate(doc, piece.target, *piece.follows))
            return {Spot{piece.target, found->index + (found->present ? 1 : 0), found->present},
                    std::nullopt};
    }
    return {Spot{piece.target, 0, false}, std::nullopt};
}

struct Restyle {
    PieceAt at;
    uint64_t count = 0;
    vorn::StyleMap styles;
};

// A character of the stretch that left the source; its copy goes too unless a rival took it.
struct Deleted {
    PieceAt at;
    bool copy_goes = true;
};

struct Walk {
    std::vector<Insert> inserts;
    std::vector<Deleted> deleted;
    std::vector<Restyle> restyled;
};

// Where each character of the stretch stands among the pieces, by its id in the source.
class StretchIndex {
public:
    StretchIndex(const MoveRecord& record, const std::vector<vorn::ID>& before)
        : before_(before),
          head_(!record.at_end),
          fork_head_(record.note.cut_tail == std::optional(false)) {
        for (size_t k = 0; k < record.pieces.size(); ++k) {
            const std::vector<vorn::ID>& origins = record.pieces[k].origins;
            for (size_t i = 0; i < origins.size(); ++i)
                at_.insert_or_assign(origins[i], PieceAt{k, i});
        }
    }

    // The stretch's character at `pos` of the source as it was last repaired.
    std::optional<PieceAt> character_at(uint64_t pos) const {
        if (pos >= before_.size()) return std::nullopt;
        const auto found = at_.find(before_[pos]);
        if (found == at_.end()) return std::nullopt;
        return found->second;
    }

    // Text typed after a character of the stretch joins it; typed before its first, it stays
    // with what precedes, except at the very start of a head. Of a fork's head, only before its
    // first character: what stands first only since others took all before it starts no word.
    std::optional<PieceAt> insert_at(uint64_t pos) const {
        if (pos == 0) {
            const auto first = character_at(0);
            const bool starts_head =
                head_ && (!fork_head_ || (first && first->piece == 0 && first->index == 0));
            return starts_head ? std::optional(PieceAt{0, 0}) : std::nullopt;
        }
        const auto after = character_at(pos - 1);
        if (!after) return std::nullopt;
        return PieceAt{after->piece, after->index + 1};
    }

private:
    const std::vector<vorn::ID>& before_;
    bool head_;
    bool fork_head_;
    vorn::HashMap<vorn::ID, PieceAt> at_;
};

// `before`: the source's characters at the version last repaired. The deletions of characters
// that another move or its repairs took (`others`, sorted) are not repeated: which copy stays
// is settled apart, by one rule over every move that took them. Text typed after a character
// that a rival whose copies stay took is that rival's to repair; so is text typed before the
// first, unless the rival cut a tail from there, which leaves that text behind.
// `lies_before(typed, deleted)`: whether the typed character stands before the deleted one in
// the source, which the delta's order of an insertion and a deletion at one place does not tell.
Walk walk_delta(const MoveRecord& record, std::span<const vorn::TextDelta> delta,
                const std::vector<vorn::ID>& before, const std::vector<vorn::ID>& after,
                const std::vector<vorn::ID>& others,
                const std::function<bool(vorn::ID, vorn::ID)>& lies_before) {
    const StretchIndex stretch(record, before);
    // Of text typed right after the character at `pos`, or before the first one.
    const auto kept_rival_took = [&](uint64_t pos, bool before_it) {
        if (pos >= before.size()) return false;
        return std::ranges::any_of(record.rivals, [&](const RivalMove& rival) {
            return !rival.yields && !rival.given_back && holds(rival.taken, before[pos]) &&
                   !(before_it && rival.tail);
        });
    };
    Walk walk;
    uint64_t pos = 0;
    uint64_t new_pos = 0;
    // Where the deletions right before the current item began.
    std::optional<uint64_t> deleted_from;
    for (const vorn::TextDelta& item : delta) {
        if (!std::holds_alternative<vorn::TextDeltaDelete>(item) &&
            !std::holds_alternative<vorn::TextDeltaInsert>(item))
            deleted_from.reset();
        if (const auto* retain = std::get_if<vorn::TextDeltaRetain>(&item)) {
            if (retain->attributes && !retain->attributes->empty()) {
                for (uint64_t i = 0; i < retain->retain; ++i) {
                    if (const auto at = stretch.character_at(pos + i))
                        walk.restyled.push_back({*at, 1, *retain->attributes});
                }
            }
            pos += retain->retain;
            new_pos += retain->retain;
        } else if (const auto* removed = std::get_if<vorn::TextDeltaDelete>(&item)) {
            if (!deleted_from) deleted_from = pos;
            for (uint64_t i = 0; i < removed->delete_; ++i) {
                const auto at = stretch.character_at(pos + i);
                if (!at) continue;
                const bool taken_by_another = pos + i < before.size() && holds(others, before[pos + i]);
                walk.deleted.push_back({*at, !taken_by_another});
            }
            pos += removed->delete_;
        } else if (const auto* inserted = std::get_if<vorn::TextDeltaInsert>(&item)) {
            const uint64_t count = utf8_char_count(inserted->insert);
            // Typed before the characters deleted right before it in the delta: it stands
            // where they began, after what precedes them.
            uint64_t typed_at = pos;
            if (deleted_from && *deleted_from < pos && *deleted_from < before.size() &&
                new_pos < after.size() && lies_before(after[new_pos], before[*deleted_from]))
                typed_at = *deleted_from;
            if (const auto at = stretch.insert_at(typed_at)) {
                const bool theirs = typed_at > 0 ? kept_rival_took(typed_at - 1, false)
                                                 : kept_rival_took(0, true);
                walk.inserts.push_back({*at,
                                        inserted->insert,
                                        inserted->attributes.value_or(vorn::StyleMap{}),
                                        new_pos,
                                        {},
                                        {},
                                        {},
                                        theirs,
                                        {}});
            }
            new_pos += count;
        }
    }
    return walk;
}

}  // namespace

Result<void> set_styles(const vorn::TextHandler& text, uint64_t start, uint64_t end,
                        const vorn::StyleMap& styles) {
    std::map<std::string, bool> present;
    for (const vorn::TextDelta& run : TRY(text.slice(start, end, Unit::Unicode))) {
        const auto* insert = std::get_if<vorn::TextDeltaInsert>(&run);
        if (!insert || !insert->attributes) continue;
        for (const auto& [key, value] : *insert->attributes) {
            const auto wanted = styles.find(key);
            const bool same = wanted != styles.end() && wanted->second == value;
            if (!same) present[key] = true;
        }
    }
    for (const auto& [key, value] : styles) {
        if (!value.is_null()) TRY(text.mark(start, end, key, value, Unit::Unicode));
    }
    for (const auto& [key, _] : present) {
        if (!styles.contains(key)) TRY(text.unmark(start, end, key, Unit::Unicode));
    }
    return {};
}

namespace {

Result<void> restyle(const vorn::TextHandler& text, uint64_t at, const vorn::StyleMap& styles) {
    for (const auto& [key, value] : styles) {
        if (value.is_null()) {
            TRY(text.unmark(at, at + 1, key, Unit::Unicode));
        } else {
            TRY(text.mark(at, at + 1, key, value, Unit::Unicode));
        }
    }
    return {};
}

// Edits of one target at places found before any of them: applied from the last place back so
// that each place still holds.
struct TargetEdit {
    uint64_t pos = 0;
    // Deletions go before insertions at one place, so that text lands where a character left.
    bool is_delete = false;
    size_t insert = 0;
};

// An id as every note key and value writes it.
std::string id_text(vorn::ID id) {
    return std::to_string(id.peer) + "@" + std::to_string(id.counter);
}

}  // namespace

std::string move_key(vorn::ID move) {
    return std::string(move_key_prefix) + id_text(move);
}

namespace {

std::string id_runs(std::span<const vorn::ID> ids) {
    std::string out;
    for (size_t i = 0; i < ids.size();) {
        size_t n = 1;
        while (i + n < ids.size() && ids[i + n].peer == ids[i].peer &&
               ids[i + n].counter == ids[i].counter + static_cast<vorn::Counter>(n))
            ++n;
        if (!out.empty()) out += ',';
        out += std::to_string(ids[i].peer) + "." + std::to_string(ids[i].counter) + "." + std::to_string(n);
        i += n;
    }
    return out.empty() ? "-" : out;
}

template <class T>
bool read_number(std::string_view& text, char stop, T& out) {
    const auto read = std::from_chars(text.data(), text.data() + text.size(), out);
    if (read.ec != std::errc()) return false;
    text.remove_prefix(static_cast<size_t>(read.ptr - text.data()));
    if (stop == 0) return text.empty();
    if (text.empty() || text.front() != stop) return false;
    text.remove_prefix(1);
    return true;
}

// A note is another writer's text: its runs stay within a peer's counters, and all it names
// within what one paragraph could hold, so that a forged length costs no memory.
constexpr size_t most_ids_in_a_note = size_t{1} << 22;

std::optional<std::vector<vorn::ID>> read_id_runs(std::string_view text) {
    std::vector<vorn::ID> ids;
    if (text == "-") return ids;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view run = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        vorn::ID first;
        uint32_t length = 0;
        if (!read_number(run, '.', first.peer) || !read_number(run, '.', first.counter) ||
            !read_number(run, 0, length))
            return std::nullopt;
        if (first.counter < 0 ||
            length > static_cast<uint32_t>(std::numeric_limits<vorn::Counter>::max() - first.counter) ||
            length > most_ids_in_a_note - ids.size())
            return std::nullopt;
        for (uint32_t i = 0; i < length; ++i)
            ids.push_back({first.peer, first.counter + static_cast<vorn::Counter>(i)});
    }
    return ids;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        words.push_back(text.substr(0, space));
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return words;
}

}  // namespace

std::string move_value(const MoveNote& note) {
    std::string out = note.copies.empty() ? std::string("-") : note.copies.front().first.to_string();
    if (note.cut_tail) out += *note.cut_tail ? cut_tail_suffix : cut_head_suffix;
    out += " " + std::to_string(note.end) + " " + id_runs(note.taken);
    for (const auto& [node, copies] : note.copies) out += " " + node.to_string() + ":" + id_runs(copies);
    return out;
}

std::optional<MoveNote> read_move_value(std::string_view value) {
    const std::vector<std::string_view> words = words_of(value);
    if (words.size() < 3) return std::nullopt;
    MoveNote note;
    if (words[0].ends_with(cut_tail_suffix)) note.cut_tail = true;
    if (words[0].ends_with(cut_head_suffix)) note.cut_tail = false;
    std::string_view end = words[1];
    if (!read_number(end, 0, note.end)) return std::nullopt;
    auto taken = read_id_runs(words[2]);
    if (!taken) return std::nullopt;
    note.taken = std::move(*taken);
    for (size_t i = 3; i < words.size(); ++i) {
        const size_t colon = words[i].find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const auto node = Ulid::parse(words[i].substr(0, colon));
        auto copies = read_id_runs(words[i].substr(colon + 1));
        if (!node || !copies) return std::nullopt;
        note.copies.emplace_back(*node, std::move(*copies));
    }
    return note;
}

bool may_hold_copies_in(std::string_view value, std::string_view node_text) {
    // Each holder of copies is written " <node>:<runs>", and read back in either case; letters
    // alike but for case stay alike with the case bit set.
    const auto alike = [](char a, char b) { return (a | 0x20) == (b | 0x20); };
    for (size_t colon = value.find(':'); colon != std::string_view::npos;
         colon = value.find(':', colon + 1)) {
        if (colon < node_text.size() + 1 || value[colon - node_text.size() - 1] != ' ') continue;
        if (std::ranges::equal(value.substr(colon - node_text.size(), node_text.size()), node_text,
                               alike))
            return true;
    }
    return false;
}

namespace {

// Whether `tail` was cut inside `head`'s stretch, past text of it the tail's writer saw, and
// ran on past its end.
bool cut_inside(const vorn::VornDoc& doc, const Taking& tail, const Taking& head) {
    const auto in_head = [&](vorn::ID id) { return std::ranges::binary_search(head.taken, id); };
    if (std::ranges::none_of(tail.taken, in_head) || std::ranges::all_of(tail.taken, in_head))
        return false;
    const auto saw = doc.frontiers_to_vv(vorn::Frontiers(tail.move));
    if (!saw) return false;
    return std::ranges::any_of(head.taken, [&](vorn::ID id) {
        return saw->includes_id(id) && !std::ranges::binary_search(tail.taken, id);
    });
}

// What the edit that began with `move` made of a choice point, its first node: none when that
// node holds nothing the edit made, as after an Enter; a fork across's first take holds nodes,
// a fork's text never does. Its change may hold later edits of its writer too.
enum class ForkKind { none, in_text, across };
ForkKind fork_kind(const vorn::VornDoc& doc, vorn::ID move) {
    const auto ops = doc.tree_ops_of_change(move);
    const auto under = [](vorn::TreeID parent) {
        return [parent](const auto& item) {
            return item.second.kind != vorn::TreeOp::Kind::Delete && item.second.parent == parent;
        };
    };
    const auto alt = std::ranges::find_if(
        ops, [&](const auto& item) { return item.first.counter >= move.counter; });
    if (alt == ops.end() || alt->second.kind != vorn::TreeOp::Kind::Create) return ForkKind::none;
    const auto take = std::find_if(std::next(alt), ops.end(), under(alt->second.target));
    if (take == ops.end()) return ForkKind::none;
    return std::ranges::any_of(ops, under(take->second.target)) ? ForkKind::across
                                                                : ForkKind::in_text;
}

// A paste cut at the start of a fork across's last text, taking all the fork took of it, words
// its writer typed there among others' text: the fork's copies would put those words ahead of
// the lines the paste put before them, so the tail's copies stay.
bool tail_keeps_own_words_against_across(const vorn::VornDoc& doc, const Taking& tail,
                                         const Taking& across) {
    const auto own = [&](vorn::ID id) { return id.peer == tail.move.peer; };
    return tail.taken.size() > across.taken.size() &&
           std::ranges::includes(tail.taken, across.taken) &&
           std::ranges::any_of(across.taken, own) && !std::ranges::all_of(across.taken, own) &&
           fork_kind(doc, across.move) == ForkKind::across;
}

}  // namespace

// Of the characters two moves both took, by the moves or by their repairs, the copies of a tail
// cut inside the other tail's stretch stay (the later cut of two Enters in one paragraph keeps
// its tail, however many words the other writer did not see); else those of the move that took
// fewer characters; of two that took as many, a tail cut inside the other's stretch, of two
// forks' heads that of a word fork against a fork across, of an Enter's or a paste's tail and an
// undo's or a redo's move that of the tail (its writer carried the words on to a line of its
// own; a fork's tail yields, as what the undo or redo carries with them, a choice point or a
// take's copy of them, stays beside its copies), or else the greater id; the other move's copies
// go. A word fork cut inside the last text a fork across cut keeps its copies, however many
// characters either took: its choice point goes into the take, with its words. Every peer computes
// it alike, so the same copies stay on every peer whichever order the moves arrive in.
bool copies_stay_against(const vorn::VornDoc& doc, const Taking& move, const Taking& other) {
    if (move.cut_tail.value_or(false) && other.cut_tail.value_or(false)) {
        const bool inside = cut_inside(doc, move, other);
        if (inside != cut_inside(doc, other, move)) return inside;
    }
    if (move.cut_tail && other.cut_tail && *move.cut_tail != *other.cut_tail) {
        const bool tail = *move.cut_tail;
        const Taking& fork = tail ? move : other;
        const Taking& across = tail ? other : move;
        if (cut_inside(doc, fork, across) && fork_kind(doc, fork.move) == ForkKind::in_text &&
            fork_kind(doc, across.move) == ForkKind::across)
            return tail;
    }
    if (move.cut_tail && other.cut_tail && *move.cut_tail != *other.cut_tail) {
        const bool tail = *move.cut_tail;
        if (tail_keeps_own_words_against_across(doc, tail ? move : other, tail ? other : move))
            return tail;
    }
    if (move.taken.size() != other.taken.size()) return move.taken.size() < other.taken.size();
    if (move.cut_tail && other.cut_tail && *move.cut_tail != *other.cut_tail) {
        const bool tail = *move.cut_tail;
        if (cut_inside(doc, tail ? move : other, tail ? other : move)) return tail;
    }
    if (move.cut_tail == false && other.cut_tail == false) {
        const bool across = fork_kind(doc, move.move) == ForkKind::across;
        if (across != (fork_kind(doc, other.move) == ForkKind::across)) return !across;
    }
    if (move.cut_tail.has_value() != other.cut_tail.has_value()) {
        const Taking& cut = move.cut_tail ? move : other;
        if (*cut.cut_tail && fork_kind(doc, cut.move) == ForkKind::none) return &cut == &move;
    }
    return move.move > other.move;
}

std::optional<std::pair<Ulid, vorn::ID>> copy_of(const MoveNote& note, vorn::ID id) {
    const auto at = std::find(note.taken.begin(), note.taken.end(), id);
    if (at == note.taken.end()) return std::nullopt;
    size_t index = static_cast<size_t>(at - note.taken.begin());
    for (const auto& [node, copies] : note.copies) {
        if (index < copies.size()) return std::pair(node, copies[index]);
        index -= copies.size();
    }
    return std::nullopt;
}

namespace {

// "/<repairer>" ends the key.
bool repairer_follows(const char* at, std::string_view key) {
    const char* end = key.data() + key.size();
    if (at == end || *at != '/') return false;
    vorn::PeerID repairer = 0;
    const auto read = std::from_chars(at + 1, end, repairer);
    return read.ec == std::errc() && read.ptr == end;
}

std::optional<vorn::ID> id_of_key(std::string_view key, std::string_view prefix,
                                  bool allow_repairer) {
    if (!key.starts_with(prefix)) return std::nullopt;
    key.remove_prefix(prefix.size());
    const size_t at = key.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    vorn::ID id;
    const auto peer = std::from_chars(key.data(), key.data() + at, id.peer);
    const auto counter = std::from_chars(key.data() + at + 1, key.data() + key.size(), id.counter);
    if (peer.ec != std::errc() || peer.ptr != key.data() + at) return std::nullopt;
    if (counter.ec != std::errc()) return std::nullopt;
    if (counter.ptr != key.data() + key.size() && !(allow_repairer && repairer_follows(counter.ptr, key)))
        return std::nullopt;
    return id;
}

}  // namespace

std::optional<vorn::ID> move_of_key(std::string_view key) {
    return id_of_key(key, move_key_prefix, false);
}

std::string fork_copy_key(vorn::ID fork) {
    return std::string(fork_key_prefix) + id_text(fork);
}

std::optional<vorn::ID> fork_of_key(std::string_view key) {
    return id_of_key(key, fork_key_prefix, false);
}

std::string unmoved_key(vorn::ID undo_move) {
    return std::string(unmoved_key_prefix) + id_text(undo_move);
}

std::optional<vorn::ID> unmoved_of_key(std::string_view key) {
    return id_of_key(key, unmoved_key_prefix, false);
}

std::string unmoved_value(vorn::ID step_end) {
    return id_text(step_end);
}

std::optional<vorn::ID> read_unmoved_value(std::string_view value) {
    return id_of_key(value, "", false);
}

std::string repair_key(vorn::ID move, std::optional<vorn::PeerID> repairer) {
    std::string key = std::string(repair_key_prefix) + id_text(move);
    if (repairer) key += "/" + std::to_string(*repairer);
    return key;
}

std::vector<NotedCopy> repaired_copies(const vorn::VornValue& meta, vorn::ID move) {
    std::vector<NotedCopy> out;
    if (meta.kind() != vorn::VornValue::Kind::Map) return out;
    for (const auto& [key, entry] : meta.as_map()) {
        if (repair_of_key(key) != move || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (!note) continue;
        size_t n = 0;
        for (const auto& [node, copies] : note->copies) {
            for (const vorn::ID copy : copies) {
                if (n < note->taken.size()) out.push_back({note->taken[n], node, copy});
                ++n;
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(),
                          [](const NotedCopy& a, const NotedCopy& b) {
                              return a.source == b.source && a.copy == b.copy;
                          }),
              out.end());
    return out;
}

std::vector<NotedCopy> doubled_copies(std::span<const NotedCopy> copies) {
    std::vector<NotedCopy> out;
    for (size_t i = 1; i < copies.size(); ++i) {
        if (copies[i].source == copies[i - 1].source) out.push_back(copies[i]);
    }
    return out;
}

std::optional<vorn::ID> repair_of_key(std::string_view key) {
    return id_of_key(key, repair_key_prefix, true);
}

bool holds_any(const vorn::VornDoc& doc, const vorn::ContainerID& text, std::span<const vorn::ID> ids) {
    return std::ranges::any_of(ids, [&](vorn::ID id) { return locate(doc, text, id).has_value(); });
}

std::vector<vorn::ID> twins_in(const vorn::TextHandler& target, uint64_t start, uint64_t count) {
    return target.ids_in(start, count);
}

namespace {

// Whether `other`'s copies of what both moves took stay, not the record's: the rule below
// keeps them, or `other` redoes a move the record's saw, and a text its copies went to lives.
bool other_keeps(const vorn::VornDoc& doc, const MoveRecord& record, const NotedMove& other,
                 const std::optional<vorn::VersionVector>& seen, const NodeLives& lives) {
    // What a redo took again is the text an earlier move had taken and its undo gave back:
    // what a writer unaware of all three typed there is the earlier move's to keep.
    const bool redoes_other =
        !record.note.cut_tail && other.cut_tail.has_value() && seen && seen->includes_id(other.move);
    // And the other way round, so that the two never both give it up.
    if (record.note.cut_tail && !other.cut_tail && change_saw(doc, other.move, record.move))
        return false;
    if (!redoes_other && keeps_against(doc, record, other)) return false;
    // Copies that went with the texts holding them keep nothing.
    return other.nodes.empty() || std::ranges::any_of(other.nodes, lives);
}

// A source character that copies its own twin (the other take of a text forked whole, carried
// back to that text's characters) went when a move its fork never saw took the twin on: that
// move's copy won against it. The deletion is that loss, and the winning copy is the word itself.
bool lost_to_later_copy(const vorn::VornDoc& doc, vorn::ID origin, vorn::ID twin, vorn::ID later) {
    return change_saw(doc, origin, twin) && !change_saw(doc, origin, later);
}

// The move took `source`, but every copy it made of it went, and none that later moves made of
// them stands, as when a rival that then kept it took it from the source: what an undo of that
// rival gives back for it is the only place it still shows. Only copies that went to `rival`
// count: those another move took on still show the word where that move put it.
bool copies_went(const vorn::VornDoc& doc, const MoveRecord& record, const NotedMove& rival,
                 vorn::ID source, const LaterCopies& later_copies) {
    if (!holds(rival.claimed, source) || keeps_against(doc, record, rival)) return false;
    const auto stands = [&](const vorn::ContainerID& text, vorn::ID id) {
        const auto found = locate(doc, text, id);
        return found && found->present;
    };
    bool copied = false;
    for (const Claim& claim : record.claims) {
        if (claim.source != source) continue;
        if (stands(claim.target, claim.copy)) return false;
        if (later_copies) {
            for (const LaterCopy& later : later_copies(claim.target, claim.copy))
                if (stands(later.text, later.id)) return false;
        }
        copied = true;
    }
    return copied && holds(record.taken, source);
}

}  // namespace

MoveNote repair_note(const MoveRecord& record) {
    MoveNote note;
    const auto add = [&](const vorn::ContainerID& target, const Ulid& node) {
        std::vector<vorn::ID> copies;
        for (const Claim& claim : record.claims) {
            if (!claim.by_repair || claim.target != target) continue;
            note.taken.push_back(claim.source);
            copies.push_back(claim.copy);
        }
        if (!copies.empty()) note.copies.emplace_back(node, std::move(copies));
    };
    std::vector<vorn::ContainerID> targets;
    for (const MovedPiece& piece : record.pieces) {
        add(piece.target, piece.node);
        targets.push_back(piece.target);
    }
    for (const Claim& claim : record.claims) {
        if (!claim.by_repair || std::ranges::find(targets, claim.target) != targets.end()) continue;
        add(claim.target, claim.node);
        targets.push_back(claim.target);
    }
    return note;
}

namespace {

// What other moves out of the source and their repairs took, sorted: all of it, and what the
// repairs of moves whose copies go took, or such a tail took past this tail's edge, which this
// move's repair takes from them.
struct ClaimedElsewhere {
    std::vector<vorn::ID> all;
    std::vector<vorn::ID> by_losers;
    // Copies rival moves' notes name of characters this move saw: outside its stretch, or in it
    // where this move's copies stay against the rival's. One in the source is what an undo of
    // such a move gave back there: it stands for a character that lay outside the stretch, and
    // stays, or for one whose copy this move made already.
    std::vector<vorn::ID> given_back_by_rivals;
    // Of those, the ones standing for a character outside the stretch. A tail's stretch ran to
    // the end of the source, so such a character had been cut off before this move: given back
    // right after the stretch, it stands at the end of the text this tail took.
    std::vector<vorn::ID> given_back_past_stretch;
};

// A writer's paste ahead of a word of its own keeps its first line ahead of that word: left in
// the source, the line would come after the fork's choice point, out of the writer's order.
bool forked_word_is_typists_own(const MoveRecord& record, vorn::ID typed) {
    return record.note.taken.front().peer == typed.peer;
}

// A fork across makes its takes seqs of their own in the choice point, which hold the texts it
// took and its last text's head: a line left out of that head, after the choice point, came out
// doubled or out of order once its writer switched takes or moved blocks, so the rule above is
// kept to forks of one text's head. Told by the nodes the fork's change made: a text in a seq in
// the choice point.
bool forked_across(const vorn::VornDoc& doc, vorn::ID fork) {
    vorn::HashMap<vorn::TreeID, vorn::TreeID> made_in;
    for (const auto& change : doc.tree_ops_of_change(fork)) {
        const vorn::TreeOp& op = change.second;
        if (op.kind == vorn::TreeOp::Kind::Create && op.parent) made_in.insert_or_assign(op.target, *op.parent);
    }
    return std::ranges::any_of(made_in, [&](const auto& made) {
        const auto parent = made_in.find(made.second);
        return parent != made_in.end() && made_in.contains(parent->second);
    });
}

// Typed at the very start of a fork's head by a writer who then cut off, unaware of the fork, a
// tail that took the head's first character: that writer left the typing in the source, ahead of
// its cut, as a paste's first line stays ahead of the lines it broke off, and no take gets it.
// So does typing right after what that tail left there (`follows`), by a writer who saw it.
bool left_ahead_of_rivals_tail(const vorn::VornDoc& doc, const MoveRecord& record,
                               const Insert& insert, vorn::ID typed,
                               std::optional<vorn::ID> follows) {
    if (record.note.cut_tail != std::optional(false) || insert.at.piece != 0 ||
        record.note.taken.empty() || forked_word_is_typists_own(record, typed) ||
        forked_across(doc, record.move))
        return false;
    const vorn::ID first = record.note.taken.front();
    const bool at_start = insert.at.index == 0;
    const bool after_left =
        follows && !holds(record.taken, *follows) && change_saw(doc, typed, *follows);
    return std::ranges::any_of(record.rivals, [&](const RivalMove& rival) {
        if (!rival.tail || !holds(rival.taken, first)) return false;
        if (at_start && change_saw(doc, rival.move, typed)) return true;
        return after_left && !holds(rival.taken, *follows) && change_saw(doc, rival.move, *follows);
    });
}

// Past the end of a tail's stretch, typed by a change that saw none of its characters: as beside
// a tail an undo gave back, the text lies there only by the ids of two changes that never saw
// each other, and was typed ahead of the stretch, in the source that keeps it.
bool past_a_stretch_it_never_saw(const vorn::VornDoc& doc, const MoveRecord& record,
                                 const Insert& insert, vorn::ID typed) {
    if (record.note.cut_tail != std::optional(true) || insert.at.piece + 1 != record.pieces.size())
        return false;
    const MovedPiece& piece = record.pieces[insert.at.piece];
    if (insert.at.index == 0 || insert.at.index != piece.origins.size()) return false;
    return std::ranges::none_of(piece.origins,
                                [&](vorn::ID origin) { return change_saw(doc, typed, origin); });
}

// The character of `text` that `typed` followed as its writer saw the text when typing it. The
// past is read off the op log, which edits still open would leave behind the state.
std::optional<vorn::ID> typed_right_after(const vorn::VornDoc& doc, const vorn::ContainerID& text,
                                          vorn::ID typed) {
    const auto seen = doc.frontiers_to_vv(vorn::Frontiers(typed));
    if (!seen) return std::nullopt;
    vorn::commit_with(doc, vorn::set_commit_origin({}, repair_origin));
    auto past = vorn::TextPast::of(doc, text);
    if (!past || !past->move_to(doc, *seen)) return std::nullopt;
    const std::vector<vorn::ID> ids = past->ids();
    const auto at = std::ranges::find(ids, typed);
    if (at == ids.end() || at == ids.begin()) return std::nullopt;
    return *(at - 1);
}

// Past the end of a tail's stretch, typed right after a character that an earlier tail, which
// this one saw, cut off the source, by a writer who saw neither: the delta shows it at this
// stretch's end only because the earlier tail took what lay between, and that tail's repair puts
// it after its copy of that character, where its writer saw it.
bool typed_after_an_earlier_tail(const vorn::VornDoc& doc, const MoveRecord& record,
                                 const Insert& insert, vorn::ID typed,
                                 std::span<const NotedMove> noted) {
    if (record.note.cut_tail != std::optional(true) ||
        insert.at.piece + 1 != record.pieces.size() ||
        insert.at.index != record.pieces.back().origins.size())
        return false;
    const auto saw = doc.frontiers_to_vv(vorn::Frontiers(record.move));
    if (!saw) return false;
    std::vector<const NotedMove*> earlier;
    for (const NotedMove& other : noted) {
        if (other.cut_tail == std::optional(true) && saw->includes_id(other.move) &&
            !change_saw(doc, typed, other.move))
            earlier.push_back(&other);
    }
    if (earlier.empty()) return false;
    const auto follows = typed_right_after(doc, record.source, typed);
    return follows && std::ranges::any_of(earlier, [&](const NotedMove* other) {
               return holds(other->taken, *follows);
           });
}

// Where text typed past the stretch's end goes in `spot`'s text: after the copy the move or a
// repair made there of what it was typed right after, which its writer saw it follow, rather
// than after the stretch's last copy ahead of that one. When another repair copied the text's
// first characters already, the rest follows them.
uint64_t past_the_copy_it_follows(const vorn::VornDoc& doc, const MoveRecord& record,
                                  const Spot& spot, const Insert& insert,
                                  std::span<const vorn::ID> source_after) {
    const auto first_taken = static_cast<size_t>(std::ranges::find(insert.taken, true) - insert.taken.begin());
    std::optional<vorn::ID> follows;
    if (first_taken > 0 && first_taken <= insert.origins.size())
        follows = insert.origins[first_taken - 1];
    else if (insert.source_pos > 0 && insert.source_pos <= source_after.size())
        follows = source_after[insert.source_pos - 1];
    if (!follows) return spot.index;
    for (const Claim& claim : record.claims) {
        if (claim.source != *follows || claim.target != spot.text) continue;
        const auto copy = locate(doc, spot.text, claim.copy);
        if (copy && copy->present) return std::max(spot.index, copy->index + 1);
    }
    return spot.index;
}

// Where text typed inside the stretch goes when what it was typed right after has no copy of
// this record's, but another repair copied it: right after that copy, or where a later move
// took the copy on, for its writer saw the text follow that character, whichever move carried
// it. Else the text would stay behind with the copy before, though typed after its neighbour.
std::optional<std::pair<Spot, std::optional<Ulid>>> after_anothers_copy_it_follows(
    const vorn::VornDoc& doc, const MoveRecord& record, const MovedPiece& piece,
    const Insert& insert, std::span<const vorn::ID> source_after, const LaterCopies& later_copies) {
    const auto first_taken =
        static_cast<size_t>(std::ranges::find(insert.taken, true) - insert.taken.begin());
    if (first_taken == insert.taken.size()) return std::nullopt;
    std::optional<vorn::ID> follows;
    if (first_taken > 0 && first_taken <= insert.origins.size())
        follows = insert.origins[first_taken - 1];
    else if (insert.source_pos > 0 && insert.source_pos <= source_after.size())
        follows = source_after[insert.source_pos - 1];
    if (!follows) return std::nullopt;
    const auto known = std::ranges::find(piece.origins, *follows);
    if (known != piece.origins.end() &&
        piece.twins[static_cast<size_t>(known - piece.origins.begin())] != no_copy)
        return std::nullopt;
    for (const Claim& claim : record.claims) {
        if (claim.source != *follows) continue;
        const auto copy = locate(doc, claim.target, claim.copy);
        if (copy && copy->present)
            return std::pair(Spot{claim.target, copy->index + 1, true}, std::nullopt);
        if (!copy || !later_copies) continue;
        for (const LaterCopy& later : later_copies(claim.target, claim.copy)) {
            const auto at = later.node ? locate(doc, later.text, later.id) : std::nullopt;
            if (at && at->present)
                return std::pair(Spot{later.text, at->index + 1, true}, later.node);
        }
    }
    return std::nullopt;
}

// Where what a rival's undo gave back goes, when it stands for a character whose copy this
// move made and a later move took on, its copy lost to the rival's: where that later move put
// the word, for the writer of that move saw it there, and the undo's writer never saw it cut.
// The spot is that later copy's, which goes.
std::optional<std::pair<Spot, std::optional<Ulid>>> where_its_word_was_carried(
    const vorn::VornDoc& doc, const MoveRecord& record, vorn::ID given,
    std::span<const NotedMove> noted, const LaterCopies& later_copies) {
    if (!later_copies) return std::nullopt;
    std::optional<vorn::ID> stands_for;
    for (const NotedMove& other : noted) {
        const bool rival = std::ranges::any_of(
            record.rivals, [&](const RivalMove& each) { return each.move == other.move; });
        if (!rival || !given_back_to_source(doc, record, other)) continue;
        const auto copy =
            std::ranges::find(other.copies, given, &std::pair<vorn::ID, vorn::ID>::first);
        if (copy == other.copies.end()) continue;
        stands_for = copy->second;
        break;
    }
    if (!stands_for) return std::nullopt;
    for (const Claim& claim : record.claims) {
        if (claim.source != *stands_for) continue;
        const auto copy = locate(doc, claim.target, claim.copy);
        if (!copy || copy->present) continue;
        for (const LaterCopy& later : later_copies(claim.target, claim.copy)) {
            const auto at = later.node ? locate(doc, later.text, later.id) : std::nullopt;
            if (at && at->present) return std::pair(Spot{later.text, at->index, true}, later.node);
        }
    }
    return std::nullopt;
}

// Where typing goes that such given-back text carried on: its first character, or the one
// it was typed right after, which it then follows there.
std::optional<std::pair<Spot, std::optional<Ulid>>> where_its_words_were_carried(
    const vorn::VornDoc& doc, const MoveRecord& record, const Insert& insert,
    std::span<const vorn::ID> source, std::span<const NotedMove> noted,
    const LaterCopies& later_copies) {
    const auto first_taken =
        static_cast<size_t>(std::ranges::find(insert.taken, true) - insert.taken.begin());
    if (first_taken >= insert.origins.size()) return std::nullopt;
    const vorn::ID first = insert.origins[first_taken];
    if (auto carried = where_its_word_was_carried(doc, record, first, noted, later_copies))
        return carried;
    if (first_taken > 0 || insert.source_pos == 0 || insert.source_pos > source.size())
        return std::nullopt;
    auto after =
        where_its_word_was_carried(doc, record, source[insert.source_pos - 1], noted, later_copies);
    if (after) ++after->first.index;
    return after;
}

// The characters of `text`, from `from` on, `count` of them.
std::string utf8_slice(std::string_view text, size_t from, size_t count) {
    size_t start = 0;
    size_t n = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (n == from) start = i;
        if (n == from + count || i == text.size())
            return std::string(text.substr(start, i - start));
        ++n;
    }
    return {};
}

// An undo of a rival's cut gives the cut's characters back to the source all at the cut, as
// typing unaware of this move and of what this move's writer had typed in among them there. Each
// run of them goes where the characters it stands for stand in this move's stretch, so that
// typing keeps its place between them.
std::vector<Insert> placed_where_they_stood(const MoveRecord& record, std::vector<Insert> inserts,
                                            std::span<const vorn::ID> after,
                                            std::span<const NotedMove> noted) {
    vorn::HashMap<vorn::ID, vorn::ID> original_of;
    for (const NotedMove& other : noted) {
        const auto rival = std::ranges::find(record.rivals, other.move, &RivalMove::move);
        if (rival == record.rivals.end() || !rival->given_back) continue;
        for (const auto& [copy, stands_for] : other.copies)
            original_of.insert_or_assign(copy, stands_for);
    }
    if (original_of.empty()) return inserts;
    // Per piece, read once it is needed: where each source character stands in it.
    std::vector<std::optional<vorn::HashMap<vorn::ID, size_t>>> index_in(record.pieces.size());
    std::vector<Insert> out;
    for (Insert& insert : inserts) {
        const size_t count = utf8_char_count(insert.text);
        if (insert.source_pos + count > after.size() || count == 0) {
            out.push_back(std::move(insert));
            continue;
        }
        auto& index = index_in[insert.at.piece];
        // Per character, the index in the piece of the one it stands for, if any.
        std::vector<std::optional<size_t>> stood_at(count);
        for (size_t i = 0; i < count; ++i) {
            const auto original = original_of.find(after[insert.source_pos + i]);
            if (original == original_of.end()) continue;
            if (!index) {
                index.emplace();
                const std::vector<vorn::ID>& origins = record.pieces[insert.at.piece].origins;
                for (size_t k = 0; k < origins.size(); ++k)
                    index->try_emplace(origins[k], k);
            }
            if (const auto found = index->find(original->second); found != index->end())
                stood_at[i] = found->second;
        }
        size_t run_start = 0;
        size_t run_index = insert.at.index;
        std::optional<size_t> last;
        const auto close_run = [&](size_t end) {
            Insert part = insert;
            part.at.index = run_index;
            part.text = utf8_slice(insert.text, run_start, end - run_start);
            part.source_pos = insert.source_pos + run_start;
            out.push_back(std::move(part));
        };
        for (size_t i = 0; i < count; ++i) {
            if (stood_at[i] && last && *stood_at[i] != *last + 1) {
                close_run(i);
                run_start = i;
                run_index = *stood_at[i];
            }
            if (stood_at[i]) last = stood_at[i];
        }
        close_run(count);
    }
    return out;
}

// Repeats on the copies what the changes between the version last repaired and `to` did to the
// stretch. Of changes that saw a rival move whose copies go, what they deleted that no move took
// is a deletion as any other: the rival's taking is noted among the other moves' claims.
Result<bool> repair_window(const vorn::VornDoc& doc, MoveRecord& record,
                           vorn::TextPast& source_copy, const vorn::VersionVector& to,
                           const ClaimedElsewhere& claimed, std::span<const NotedMove> noted,
                           std::optional<vorn::PeerID> repairer, const LaterCopies& later_copies,
                           bool styles_only = false) {
    const std::vector<vorn::ID>& others = claimed.all;
    const SourceChange since = TRY(source_change(source_copy, doc, record.repaired, to));
    // The walk counts in the source as it stood when last repaired: a source that did not read
    // so there gives no places to trust.
    if (record.source_len == length_unread) record.source_len = since.before.size();
    if (since.before.size() != record.source_len) return std::unexpected(Error::Malformed{"move"});
    const uint64_t source_len = since.after.size();
    if (since.delta.empty()) {
        record.repaired = to;
        record.source_len = source_len;
        return false;
    }
    const auto lies_before = [&](vorn::ID typed, vorn::ID deleted) {
        const auto typed_at = locate(doc, record.source, typed);
        const auto deleted_at = locate(doc, record.source, deleted);
        return typed_at && deleted_at && typed_at->present && typed_at->index < deleted_at->index;
    };
    Walk walk = walk_delta(record, since.delta, since.before, since.after, others, lies_before);
    if (styles_only) {
        walk.inserts.clear();
        walk.deleted.clear();
    }
    // What a redo took again, an undo had given back for a structure edit's copies: text typed
    // by a change unaware of that edit is the edit's to repair, as any peer does from its note.
    if (!record.note.cut_tail && !record.out_of_deleted_text && !walk.inserts.empty()) {
        std::vector<vorn::ID> redone;
        for (const NotedMove& other : other_moves_noted(doc, record)) {
            if (other.cut_tail && change_saw(doc, record.move, other.move))
                redone.push_back(other.move);
        }
        for (Insert& insert : walk.inserts) {
            if (insert.source_pos >= since.after.size()) continue;
            const vorn::ID typed = since.after[insert.source_pos];
            if (std::ranges::any_of(redone, [&](vorn::ID move) { return !change_saw(doc, typed, move); }))
                insert.rivals = true;
            // Past the last given-back character, typed by a change that never saw it: the undo
            // gave the characters back after what that change typed, which stays in the source.
            const MovedPiece& piece = record.pieces[insert.at.piece];
            if (insert.at.piece + 1 == record.pieces.size() && insert.at.index > 0 &&
                insert.at.index == piece.origins.size() &&
                !change_saw(doc, typed, piece.origins[insert.at.index - 1]))
                insert.rivals = true;
        }
    }

    walk.inserts = placed_where_they_stood(record, std::move(walk.inserts), since.after, noted);
    for (Insert& insert : walk.inserts) {
        if (insert.source_pos >= since.after.size()) continue;
        const vorn::ID typed = since.after[insert.source_pos];
        std::optional<vorn::ID> follows;
        if (insert.source_pos > 0) follows = since.after[insert.source_pos - 1];
        if (left_ahead_of_rivals_tail(doc, record, insert, typed, follows) ||
            past_a_stretch_it_never_saw(doc, record, insert, typed) ||
            typed_after_an_earlier_tail(doc, record, insert, typed, noted))
            insert.rivals = true;
    }

    // Every place is found before anything is written.
    std::vector<std::vector<bool>> gone(record.pieces.size());
    for (size_t k = 0; k < record.pieces.size(); ++k) gone[k].resize(record.pieces[k].twins.size());
    vorn::HashMap<vorn::ContainerID, std::vector<TargetEdit>> edits;
    TwinPlaces places(doc, record, later_copies);
    // A copy that a later move took on goes from where that move put it.
    vorn::HashSet<vorn::ID> going;
    for (const auto& [at, copy_goes] : walk.deleted) {
        const MovedPiece& piece = record.pieces[at.piece];
        gone[at.piece][at.index] = true;
        if (!copy_goes) continue;
        const vorn::ID twin = piece.twins[at.index];
        const auto found = places.find(piece, twin);
        if (found && found->present) {
            if (going.insert(twin).second) edits[found->text].push_back({found->index, true, 0});
        } else if (found && later_copies) {
            for (const LaterCopy& copy : later_copies(found->text, twin)) {
                if (lost_to_later_copy(doc, piece.origins[at.index], twin, copy.id)) continue;
                const auto later = locate(doc, copy.text, copy.id);
                if (later && later->present && going.insert(copy.id).second)
                    edits[copy.text].push_back({later->index, true, 0});
            }
        }
    }
    // A copy that a later move took on has its style in the copies that move made.
    std::vector<std::tuple<vorn::ContainerID, uint64_t, const Restyle*>> restyle_at;
    for (const Restyle& change : walk.restyled) {
        const MovedPiece& piece = record.pieces[change.at.piece];
        const vorn::ID twin = piece.twins[change.at.index];
        const auto found = places.find(piece, twin);
        if (found && found->present) {
            restyle_at.emplace_back(found->text, found->index, &change);
        } else if (found && later_copies) {
            for (const LaterCopy& copy : later_copies(found->text, twin)) {
                const auto later = locate(doc, copy.text, copy.id);
                if (later && later->present) restyle_at.emplace_back(copy.text, later->index, &change);
            }
        }
    }
    // The node of each text that typing goes to beside copies a later move took on.
    vorn::HashMap<vorn::ContainerID, Ulid> node_of_text;
    // By id: the copies may lie in the source itself (an undo gave the moved text back there),
    // and their insertion shifts the places.
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> source_deletes;
    // What the undo that deleted the source had taken out already comes back through no carry.
    std::vector<vorn::ID> dealt_with;
    if (record.out_of_deleted_text) {
        std::vector<vorn::ID> typed;
        for (const Insert& insert : walk.inserts) {
            const size_t first = std::min<size_t>(insert.source_pos, since.after.size());
            const size_t count = std::min<size_t>(utf8_char_count(insert.text), since.after.size() - first);
            typed.insert(typed.end(), since.after.begin() + static_cast<std::ptrdiff_t>(first),
                         since.after.begin() + static_cast<std::ptrdiff_t>(first + count));
        }
        dealt_with = given_back_after_their_taking(doc, record.move, typed);
    }
    // Its styles are read before anything is written, as the places are.
    const vorn::TextHandler source_now = vorn::get_text(doc, record.source);
    for (size_t n = 0; n < walk.inserts.size(); ++n) {
        Insert& insert = walk.inserts[n];
        const size_t first = std::min<size_t>(insert.source_pos, since.after.size());
        const size_t count = std::min<size_t>(utf8_char_count(insert.text), since.after.size() - first);
        insert.origins.assign(since.after.begin() + static_cast<std::ptrdiff_t>(first),
                              since.after.begin() + static_cast<std::ptrdiff_t>(first + count));
        const bool past_tail = record.note.cut_tail == std::optional(true) &&
                               insert.at.piece + 1 == record.pieces.size() &&
                               insert.at.index == record.pieces.back().twins.size();
        for (const vorn::ID id : insert.origins) {
            const auto found = locate(doc, record.source, id);
            const bool present = found && found->present;
            const bool given_back_elsewhere =
                present && holds(claimed.given_back_by_rivals, id) &&
                !(past_tail && holds(claimed.given_back_past_stretch, id));
            const bool from_loser = !present && holds(claimed.by_losers, id) &&
                                    std::ranges::none_of(record.claims, [&](const Claim& claim) {
                                        return claim.source == id;
                                    });
            insert.taken.push_back(!insert.rivals && (present || from_loser) &&
                                   !given_back_elsewhere && !holds(dealt_with, id));
            if (!insert.taken.back()) continue;
            if (present) source_deletes.emplace_back(record.source, id);
            insert.sources.push_back(id);
            insert.styles_now.push_back(present ? styles_at(source_now, found->index)
                                                : vorn::StyleMap{});
        }
        const MovedPiece& piece = record.pieces[insert.at.piece];
        auto [spot, node] = place_in_target(doc, places, piece, insert.at.index);
        if (auto carried = where_its_words_were_carried(doc, record, insert, since.after, noted,
                                                        later_copies)) {
            std::tie(spot, node) = std::move(*carried);
        } else if (insert.at.index == piece.twins.size()) {
            spot.index = past_the_copy_it_follows(doc, record, spot, insert, since.after);
        } else if (auto after = after_anothers_copy_it_follows(doc, record, piece, insert,
                                                               since.after, later_copies)) {
            std::tie(spot, node) = std::move(*after);
        }
        if (node) node_of_text.insert_or_assign(spot.text, *node);
        edits[spot.text].push_back({spot.index, false, n});
    }

    for (const auto& [text, pos, change] : restyle_at) TRY(restyle(vorn::get_text(doc, text), pos, change->styles));
    // Per piece and place: the twins and origins of the text inserted there.
    std::vector<std::vector<std::pair<std::vector<vorn::ID>, std::vector<vorn::ID>>>> placed(
        record.pieces.size());
    for (size_t k = 0; k < record.pieces.size(); ++k) placed[k].resize(record.pieces[k].twins.size() + 1);
    for (auto& [target, list] : edits) {
        std::sort(list.begin(), list.end(), [](const TargetEdit& a, const TargetEdit& b) {
            if (a.pos != b.pos) return a.pos > b.pos;
            if (a.is_delete != b.is_delete) return a.is_delete;
            return a.insert > b.insert;
        });
        const vorn::TextHandler text = vorn::get_text(doc, target);
        for (const TargetEdit& edit : list) {
            if (edit.is_delete) {
                TRY(text.delete_(edit.pos, 1, Unit::Unicode));
                continue;
            }
            const Insert& insert = walk.inserts[edit.insert];
            const std::string copy = taken_part(insert.text, insert.taken);
            const uint64_t count = utf8_char_count(copy);
            const uint64_t at = std::min(edit.pos, text.len());
            std::vector<vorn::ID> made;
            if (count > 0) {
                TRY(text.insert(at, copy, Unit::Unicode));
                TRY(set_styles(text, at, at + count, insert.styles));
                made = twins_in(text, at, count);
            }
            // What a change that saw the move put on the typing since, as it still stood in the
            // source (a repair's comment handed on there), goes on with it: the windows read only
            // changes that did not see the move.
            for (size_t i = 0; i < insert.styles_now.size() && i < made.size(); ++i) {
                const auto copied = locate(doc, target, made[i]);
                if (!copied || !copied->present) continue;
                for (const auto& [style, value] : insert.styles_now[i]) {
                    const auto had = insert.styles.find(style);
                    if (had == insert.styles.end() || had->second != value)
                        TRY(text.mark(copied->index, copied->index + 1, style, value,
                                      Unit::Unicode));
                }
            }
            std::vector<vorn::ID> twins;
            size_t next = 0;
            for (const bool taken : insert.taken) {
                twins.push_back(taken && next < made.size() ? made[next++] : no_copy);
            }
            const auto elsewhere = node_of_text.find(target);
            const Ulid& node = elsewhere != node_of_text.end() ? elsewhere->second
                                                                 : record.pieces[insert.at.piece].node;
            for (size_t i = 0; i < insert.sources.size() && i < made.size(); ++i)
                record.claims.push_back({insert.sources[i], target, node, made[i], true});
            auto& [bucket, origins] = placed[insert.at.piece][insert.at.index];
            bucket.insert(bucket.begin(), twins.begin(), twins.end());
            origins.insert(origins.begin(), insert.origins.begin(), insert.origins.end());
        }
    }
    TRY(delete_characters(doc, source_deletes));
    const bool took = std::ranges::any_of(walk.inserts, [](const Insert& insert) { return !insert.sources.empty(); });
    if (took) {
        TRY(vorn::get_map(doc, record.source_meta)
                .insert(repair_key(record.move, repairer),
                        vorn::VornValue::from_str(move_value(repair_note(record)))));
    }

    for (size_t k = 0; k < record.pieces.size(); ++k) {
        MovedPiece& piece = record.pieces[k];
        std::vector<vorn::ID> twins;
        std::vector<vorn::ID> origins;
        for (size_t i = 0; i <= piece.twins.size(); ++i) {
            twins.insert(twins.end(), placed[k][i].first.begin(), placed[k][i].first.end());
            origins.insert(origins.end(), placed[k][i].second.begin(), placed[k][i].second.end());
            if (i < piece.twins.size() && !gone[k][i]) {
                twins.push_back(piece.twins[i]);
                origins.push_back(piece.origins[i]);
            }
        }
        piece.twins = std::move(twins);
        piece.origins = std::move(origins);
    }
    record.repaired = to;
    record.source_len = source_len;
    return !walk.inserts.empty() || !walk.deleted.empty() || !walk.restyled.empty();
}

}  // namespace

std::optional<PlaceNow> place_now(const vorn::VornDoc& doc, const vorn::ContainerID& text,
                                  vorn::ID id) {
    const auto resolved = vorn::cursor_position(doc, vorn::Cursor{id, text, vorn::Side::Middle, 0});
    if (!resolved) return std::nullopt;
    return PlaceNow{resolved->position.index, resolved->position.side == vorn::Side::Middle};
}

vorn::StyleMap styles_at(const vorn::TextHandler& text, uint64_t index) {
    const auto runs = text.slice(index, index + 1, vorn::TextHandler::PosUnit::Unicode);
    if (!runs || runs->empty()) return {};
    const auto* insert = std::get_if<vorn::TextDeltaInsert>(&runs->front());
    return insert ? insert->attributes.value_or(vorn::StyleMap{}) : vorn::StyleMap{};
}

namespace {

// What changes unaware of both this move and a rival whose copies go deleted of the characters
// both took: the rival's own taking hid it from the source once the record was repaired past
// the rival, so the walk of the source never met it. This move's copies of them go.
Result<bool> delete_behind_yielding_rivals(const vorn::VornDoc& doc, const MoveRecord& record,
                                           const vorn::VersionVector& repaired_before,
                                           const vorn::VersionVector& now,
                                           std::span<const NotedMove> noted,
                                           const LaterCopies& later_copies) {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> going;
    TwinPlaces places(doc, record, later_copies);
    for (const RivalMove& rival : record.rivals) {
        if (!rival.yields || !repaired_before.includes_id(rival.move)) continue;
        // Changes unaware of both moves; those past the last repair are what is new.
        const vorn::VersionVector without = version_without(doc, now, rival.move);
        vorn::VersionVector unaware;
        for (const auto& [peer, end] : now) {
            if (const vorn::Counter kept = std::min(end, without.get_or_zero(peer)); kept > 0)
                unaware.set(peer, kept);
        }
        const bool new_since = std::ranges::any_of(unaware, [&](const auto& entry) {
            return entry.second > repaired_before.get_or_zero(entry.first);
        });
        if (!new_since) continue;
        // Read where the document's state stands, which the repair's open edits may have moved.
        vorn::commit_with(doc, vorn::set_commit_origin({}, repair_origin));
        vorn::TextPast past = TRY(vorn::TextPast::of(doc, record.source));
        TRY(past.move_to(doc, unaware));
        std::vector<vorn::ID> left = past.ids();
        std::sort(left.begin(), left.end());
        for (const vorn::ID id : rival.taken) {
            if (!holds(record.taken, id) || holds(left, id)) continue;
            // Taken by a third move rather than deleted: the rule over every move that took it
            // settles which copy stays.
            const bool third = std::ranges::any_of(noted, [&](const NotedMove& other) {
                return other.move != rival.move && holds(other.claimed, id);
            });
            if (third) continue;
            const auto copy = copy_of(record.note, id);
            if (!copy) continue;
            for (const MovedPiece& piece : record.pieces) {
                if (piece.node != copy->first) continue;
                const auto found = places.find(piece, copy->second);
                if (found && found->present) {
                    going.emplace_back(found->text, copy->second);
                } else if (found && later_copies) {
                    for (const LaterCopy& later : later_copies(found->text, copy->second))
                        going.emplace_back(later.text, later.id);
                }
                break;
            }
        }
    }
    return delete_characters(doc, going);
}

// Of the characters the move's repairs took, as their notes tell, those typed past
// `repaired_before` and gone from the source at `unaware`, whose changes never saw the move,
// though no other move took them: a writer typed and deleted them again, which the walk from that
// version sees as nothing at all, as when the record was read anew from its note after a repair
// had copied them. Their copies, and what later moves made of those, go.
std::vector<std::pair<vorn::ContainerID, vorn::ID>> copies_of_typing_deleted_unseen(
    const vorn::VornDoc& doc, const MoveRecord& record, const vorn::VersionVector& repaired_before,
    const vorn::VersionVector& unaware, std::vector<vorn::ID> left,
    std::span<const vorn::ID> claimed_elsewhere, const TextHolding& text_holding,
    const LaterCopies& later_copies) {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> going;
    const auto meta = vorn::try_get_map(doc, record.source_meta);
    if (!meta) return going;
    std::sort(left.begin(), left.end());
    for (const NotedCopy& copy : repaired_copies(meta->get_value(), record.move)) {
        if (repaired_before.includes_id(copy.source) || !unaware.includes_id(copy.source) ||
            holds(left, copy.source) || std::ranges::binary_search(claimed_elsewhere, copy.source))
            continue;
        const auto text = text_holding(copy.node, copy.copy);
        if (!text) continue;
        const auto found = locate(doc, *text, copy.copy);
        if (found && found->present) {
            going.emplace_back(*text, copy.copy);
        } else if (found && later_copies) {
            for (const LaterCopy& later : later_copies(*text, copy.copy)) {
                if (!lost_to_later_copy(doc, copy.source, copy.copy, later.id))
                    going.emplace_back(later.text, later.id);
            }
        }
    }
    return going;
}

// A rival move that its writer's undo took back lies given back in the source, each of its
// characters standing again for one it had taken. Where this move took that one too, a writer
// unaware of this move who deleted the given-back character deleted the word this move's copy
// shows, which the walk of the source cannot tell: the character came and went between two
// repairs. This move's copy goes, and what later moves made of it. One that a move took rather
// than deleted is left to the rule over every move that took it. `source_at_now`: the source
// at `now`, where a character deleted by this repair's own edits still stands.
std::vector<std::pair<vorn::ContainerID, vorn::ID>> copies_of_given_back_deleted_unseen(
    const vorn::VornDoc& doc, const MoveRecord& record, const vorn::VersionVector& now,
    const vorn::TextPast& source_at_now, std::span<const NotedMove> noted,
    std::span<const vorn::ID> claimed_elsewhere, const LaterCopies& later_copies) {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> going;
    std::vector<const NotedMove*> rivals;
    for (const NotedMove& other : noted) {
        if (!other.copies.empty() && std::ranges::any_of(record.rivals, [&](const RivalMove& each) {
                return each.move == other.move;
            }))
            rivals.push_back(&other);
    }
    if (rivals.empty()) return going;
    // Places are read where the document's state stands, which the repair's open edits moved.
    vorn::commit_with(doc, vorn::set_commit_origin({}, repair_origin));
    std::vector<std::pair<vorn::ID, vorn::ID>> gone_now;
    for (const NotedMove* other_move : rivals) {
        const NotedMove& other = *other_move;
        if (!given_back_to_source(doc, record, other)) continue;
        for (const auto& [given, stands_for] : other.copies) {
            if (!now.includes_id(given) || std::ranges::binary_search(claimed_elsewhere, given))
                continue;
            // Taken by a third move too: the stand-in may have gone to that move's copy, whose
            // repairs deleted it, not a writer.
            const bool third = std::ranges::any_of(noted, [&](const NotedMove& each) {
                return each.move != other.move && holds(each.claimed, stands_for);
            });
            if (third) continue;
            const auto at = locate(doc, record.source, given);
            if (at && !at->present) gone_now.emplace_back(given, stands_for);
        }
    }
    if (gone_now.empty()) return going;
    std::vector<vorn::ID> left = source_at_now.ids();
    std::ranges::sort(left);
    std::vector<vorn::ID> stood_for;
    for (const auto& [given, stands_for] : gone_now) {
        if (!holds(left, given)) stood_for.push_back(stands_for);
    }
    if (stood_for.empty()) return going;
    std::ranges::sort(stood_for);
    for (const Claim& claim : record.claims) {
        if (!holds(stood_for, claim.source)) continue;
        const auto found = locate(doc, claim.target, claim.copy);
        if (found && found->present) {
            going.emplace_back(claim.target, claim.copy);
        } else if (found && later_copies) {
            for (const LaterCopy& later : later_copies(claim.target, claim.copy)) {
                if (!lost_to_later_copy(doc, claim.source, claim.copy, later.id))
                    going.emplace_back(later.text, later.id);
            }
        }
    }
    return going;
}

// Whether the losing text holds typing amid its copies, up to `last`, the copy of this tail's last
// character: typed there after the cut, it stays with the losing text, ahead of this tail's, and
// the typing of the source amid the stretch stays beside it, where its writer put it first. A
// fork's stretch lies in two texts, the forked word's and the rest's; the typing is the rest's.
bool typed_into_the_losing_copies(const vorn::VornDoc& doc, const NotedMove& loser,
                                  std::vector<std::pair<vorn::ID, vorn::ID>>::const_iterator last,
                                  const TextHolding& text_holding) {
    std::optional<vorn::ContainerID> text;
    for (const Ulid& node : loser.nodes) {
        if ((text = text_holding(node, last->first))) break;
    }
    const auto to = text ? locate(doc, *text, last->first) : std::nullopt;
    if (!to) return false;
    std::vector<vorn::ID> copies;
    std::optional<PlaceNow> from;
    for (auto amid = loser.copies.begin(); amid != last; ++amid) {
        copies.push_back(amid->first);
        if (!from) from = locate(doc, *text, amid->first);
    }
    if (!from || to->index <= from->index) return false;
    std::ranges::sort(copies);
    return std::ranges::any_of(
        twins_in(vorn::get_text(doc, *text), from->index, to->index - from->index),
        [&](vorn::ID id) { return !holds(copies, id); });
}

// What a losing tail, cut where this tail was, took amid this one's stretch that this one did
// not: its own writer's typing there, which goes to this tail's copies, between the words it was
// typed between; what that writer typed past the stretch's end stays with the losing text, which
// goes on after this tail's. All of it when this tail is a word fork's. When the loser is one and
// this tail not, only what its writer typed in the fork's own change, which the source never
// showed where this tail's walk meets the rest; and none once an undo gave this tail's copies
// back to the source.
std::vector<vorn::ID> typed_amid_a_losing_tail(const vorn::VornDoc& doc, const MoveRecord& record,
                                               const NotedMove& loser,
                                               const TextHolding& text_holding) {
    std::vector<vorn::ID> typed;
    const bool word_fork = fork_kind(doc, record.move) == ForkKind::in_text;
    std::optional<vorn::ChangeMeta> fork_change;
    if (!word_fork) {
        if (fork_kind(doc, loser.move) != ForkKind::in_text || given_back_to_source(doc, record))
            return typed;
        fork_change = doc.change_at(loser.move);
        if (!fork_change) return typed;
    }
    const auto end = std::ranges::find(loser.copies, record.note.taken.back(),
                                       &std::pair<vorn::ID, vorn::ID>::second);
    if (end == loser.copies.end() || typed_into_the_losing_copies(doc, loser, end, text_holding))
        return typed;
    for (auto amid = loser.copies.begin(); amid != end; ++amid) {
        if (holds(record.taken, amid->second)) continue;
        if (fork_change) {
            const auto typed_in = doc.change_at(amid->second);
            if (!typed_in || typed_in->id != fork_change->id) continue;
        }
        typed.push_back(amid->second);
    }
    return typed;
}

}  // namespace

Result<bool> repair_move(const vorn::VornDoc& doc, MoveRecord& record,
                         RepairCopies& copies, std::optional<vorn::PeerID> repairer,
                         const LaterCopies& later_copies, const NodeLives& lives,
                         const TextHolding& text_holding) {
    const vorn::VersionVector now = version_without(doc, record.repaired, record.move);
    if (now == record.repaired) return false;

    const auto copy_of_source = [&]() -> Result<vorn::TextPast*> {
        const auto made = std::ranges::find(copies, record.source, &vorn::TextPast::text);
        if (made != copies.end()) return &*made;
        // Made where the document's state stands, which no edit still open may have moved.
        vorn::commit_with(doc, vorn::set_commit_origin({}, repair_origin));
        copies.push_back(TRY(vorn::TextPast::of(doc, record.source)));
        return &copies.back();
    };
    vorn::TextPast& copy = *TRY(copy_of_source());
    const std::vector<NotedMove> noted = other_moves_noted(doc, record);
    record.rivals = rivals_among(doc, record, noted, lives);
    // Changes that saw a rival whose copies go are repaired after those that saw none.
    vorn::VersionVector unaware = now;
    for (const RivalMove& rival : record.rivals) {
        if (!rival.yields) continue;
        const vorn::VersionVector without = version_without(doc, record.repaired, rival.move);
        for (const auto& [peer, end] : now) {
            const vorn::Counter kept = std::max(record.repaired.get_or_zero(peer),
                                                std::min(unaware.get_or_zero(peer), without.get_or_zero(peer)));
            if (kept > 0) {
                unaware.set(peer, kept);
            } else {
                unaware.remove(peer);
            }
        }
    }
    ClaimedElsewhere others;
    const auto saw = doc.frontiers_to_vv(vorn::Frontiers(record.move));
    // Whether a tail this move saw, cut where `rival` cut, had taken `id` off before it: given
    // back, it lay past this stretch. One cut further on had its own stretch to go back to.
    const auto cut_off_before = [&](const NotedMove& rival, vorn::ID id) {
        return !rival.copies.empty() && std::ranges::any_of(noted, [&](const NotedMove& earlier) {
            return earlier.move != rival.move && earlier.cut_tail == std::optional(true) && saw &&
                   saw->includes_id(earlier.move) && !earlier.copies.empty() &&
                   earlier.copies.front().second == rival.copies.front().second &&
                   holds(earlier.taken, id);
        });
    };
    // A rival's copy stands for what an undo of another noted move gave back, unseen by a
    // fork's head: that stands in turn for the character the other move took, which the head
    // may have seen past its edge. A tail saw what it did not take inside its stretch too, as a
    // word a fork had taken out of it.
    vorn::HashMap<vorn::ID, vorn::ID> given_back_for;
    if (record.note.cut_tail == std::optional(false)) {
        for (const NotedMove& other : noted) {
            for (const auto& [its_copy, stands_for] : other.copies)
                given_back_for.emplace(its_copy, stands_for);
        }
    }
    const auto seen_origin = [&](vorn::ID id) {
        for (int hop = 0; hop < 8 && saw && !saw->includes_id(id); ++hop) {
            const auto back = given_back_for.find(id);
            if (back == given_back_for.end()) break;
            id = back->second;
        }
        return id;
    };
    for (const NotedMove& other : noted) {
        others.all.insert(others.all.end(), other.claimed.begin(), other.claimed.end());
        const bool rival = std::ranges::any_of(
            record.rivals, [&](const RivalMove& each) { return each.move == other.move; });
        const bool rival_yields = rival && !other_keeps(doc, record, other, saw, lives);
        for (const auto& [its_copy, given] : other.copies) {
            const vorn::ID stands_for = seen_origin(given);
            if (rival && saw && saw->includes_id(stands_for) &&
                (rival_yields || !holds(record.taken, stands_for)) &&
                !copies_went(doc, record, other, stands_for, later_copies)) {
                others.given_back_by_rivals.push_back(its_copy);
                if (!holds(record.taken, stands_for) && cut_off_before(other, stands_for))
                    others.given_back_past_stretch.push_back(its_copy);
            }
        }
        // What such a rival took went with the deleted source: this move carries it out.
        if (rival && copies_went_with_deleted_source(record, other, lives)) {
            others.by_losers.insert(others.by_losers.end(), other.taken.begin(), other.taken.end());
        }
        if (!rival || !keeps_against(doc, record, other)) continue;
        for (const vorn::ID id : other.claimed) {
            if (!holds(other.taken, id)) others.by_losers.push_back(id);
        }
        if (record.note.cut_tail == true && other.cut_tail == true && !record.note.taken.empty() &&
            !other.copies.empty() && other.copies.front().second == record.note.taken.front()) {
            for (const vorn::ID id : typed_amid_a_losing_tail(doc, record, other, text_holding))
                others.by_losers.push_back(id);
        }
        // A losing tail cut before this tail's edge took what lay after the edge as this
        // tail's too; an undo of either gave what it had back to the source.
        if (!record.note.cut_tail || !*record.note.cut_tail || other.cut_tail != true ||
            record.note.taken.empty() || given_back_to_source(doc, record, other) ||
            given_back_to_source(doc, record))
            continue;
        const auto edge = std::ranges::find(other.copies, record.note.taken.front(),
                                            &std::pair<vorn::ID, vorn::ID>::second);
        if (edge == other.copies.end() || edge == other.copies.begin()) continue;
        for (auto after = edge + 1; after != other.copies.end(); ++after) {
            if (!holds(record.taken, after->second)) others.by_losers.push_back(after->second);
        }
    }
    std::sort(others.all.begin(), others.all.end());
    std::sort(others.by_losers.begin(), others.by_losers.end());
    std::sort(others.given_back_by_rivals.begin(), others.given_back_by_rivals.end());
    std::ranges::sort(others.given_back_past_stretch);
    // A window that failed half-way leaves the copy at no version it knows: it is made again.
    const auto window = [&](const vorn::VersionVector& to) {
        auto wrote = repair_window(doc, record, copy, to, others, noted, repairer, later_copies);
        if (!wrote)
            std::erase_if(copies, [&](const vorn::TextPast& each) { return &each == &copy; });
        return wrote;
    };
    const vorn::VersionVector repaired_before = record.repaired;
    bool wrote = false;
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> deleted_unseen;
    if (unaware != record.repaired) {
        wrote = TRY(window(unaware));
        deleted_unseen = copies_of_typing_deleted_unseen(doc, record, repaired_before, unaware,
                                                         copy.ids(), others.all, text_holding,
                                                         later_copies);
    }
    if (unaware != now) wrote = TRY(window(now)) || wrote;
    if (!deleted_unseen.empty()) wrote = TRY(delete_characters(doc, deleted_unseen)) || wrote;
    if (now != repaired_before) {
        const auto given_back_gone = copies_of_given_back_deleted_unseen(
            doc, record, now, copy, noted, others.all, later_copies);
        if (!given_back_gone.empty()) wrote = TRY(delete_characters(doc, given_back_gone)) || wrote;
    }
    if (unaware != repaired_before) {
        wrote = TRY(delete_behind_yielding_rivals(doc, record, repaired_before, unaware, noted,
                                                  later_copies)) ||
                wrote;
    }
    return wrote;
}

Result<bool> carry_styles_on(const vorn::VornDoc& doc, MoveRecord& record, RepairCopies& copies,
                             const LaterCopies& later_copies) {
    const vorn::VersionVector now = version_without(doc, record.repaired, record.move);
    if (now == record.repaired) return false;
    auto made = std::ranges::find(copies, record.source, &vorn::TextPast::text);
    if (made == copies.end()) {
        vorn::commit_with(doc, vorn::set_commit_origin({}, repair_origin));
        copies.push_back(TRY(vorn::TextPast::of(doc, record.source)));
        made = copies.end() - 1;
    }
    const auto wrote =
        repair_window(doc, record, *made, now, {}, {}, std::nullopt, later_copies, true);
    if (!wrote) copies.erase(made);
    return wrote;
}

namespace {

// The characters a structure edit's move took that an undo unaware of it deleted with the
// source's node: every one that undo saw there and did not carry out, which its writer meant
// gone. One that another move the undo saw had taken out of the source already, as an Enter
// whose own undo gave it back anew, the undo never saw there: what it carried of that stands
// for it.
std::vector<vorn::ID> undone_with_source(const vorn::VornDoc& doc, const MoveRecord& record,
                                         const NodeLives& lives) {
    std::vector<vorn::ID> undone;
    if (!record.note.cut_tail) return undone;
    const auto meta = vorn::try_get_map(doc, record.source_meta);
    const auto node = meta ? read_ulid_attribute(*meta) : std::nullopt;
    if (!node || lives(*node)) return undone;
    const auto seen = doc.frontiers_to_vv(vorn::Frontiers(record.move));
    const std::vector<NotedMove> noted = other_moves_noted(doc, record);
    for (const NotedMove& other : noted) {
        // An undo's move out of the text it deleted is noted without a kind.
        if (other.cut_tail.has_value() || (seen && seen->includes_id(other.move))) continue;
        const auto other_seen = doc.frontiers_to_vv(vorn::Frontiers(other.move));
        if (!other_seen || other_seen->includes_id(record.move)) continue;
        const auto taken_before = [&](vorn::ID id) {
            return std::ranges::any_of(noted, [&](const NotedMove& earlier) {
                return earlier.move != other.move && other_seen->includes_id(earlier.move) &&
                       holds(earlier.taken, id);
            });
        };
        for (const Claim& claim : record.claims) {
            if (other_seen->includes_id(claim.source) && !holds(other.taken, claim.source) &&
                !taken_before(claim.source))
                undone.push_back(claim.source);
        }
    }
    return undone;
}

}  // namespace

std::vector<vorn::ID> kept_elsewhere(const vorn::VornDoc& doc, const MoveRecord& record,
                                     const NodeLives& lives) {
    std::vector<vorn::ID> claimed;
    const auto seen = doc.frontiers_to_vv(vorn::Frontiers(record.move));
    for (const NotedMove& other : other_moves_noted(doc, record)) {
        if (!other_keeps(doc, record, other, seen, lives)) continue;
        claimed.insert(claimed.end(), other.claimed.begin(), other.claimed.end());
    }
    std::sort(claimed.begin(), claimed.end());
    return claimed;
}

std::vector<std::pair<vorn::ContainerID, vorn::ID>> lost_copies(const vorn::VornDoc& doc,
                                                                const MoveRecord& record,
                                                                const NodeLives& lives) {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> lost;
    std::vector<vorn::ID> claimed = kept_elsewhere(doc, record, lives);
    const std::vector<vorn::ID> undone = undone_with_source(doc, record, lives);
    if (!undone.empty()) {
        claimed.insert(claimed.end(), undone.begin(), undone.end());
        std::sort(claimed.begin(), claimed.end());
    }
    if (claimed.empty()) return lost;
    for (const std::vector<Claim>* claims : {&record.claims, &record.retaken}) {
        for (const Claim& claim : *claims) {
            if (holds(claimed, claim.source)) lost.emplace_back(claim.target, claim.copy);
        }
    }
    return lost;
}

std::vector<NotedCopy> copies_lost_to(const vorn::VornDoc& doc, const MoveRecord& record) {
    std::vector<NotedCopy> lost;
    const auto meta = vorn::try_get_map(doc, record.source_meta);
    if (!meta) return lost;
    std::vector<vorn::ID> mine;
    for (const Claim& claim : record.claims) mine.push_back(claim.source);
    std::sort(mine.begin(), mine.end());
    const vorn::VornValue value = meta->get_value();
    for (const RivalMove& rival : record.rivals) {
        if (!rival.yields) continue;
        for (const NotedCopy& copy : repaired_copies(value, rival.move)) {
            if (holds(mine, copy.source)) lost.push_back(copy);
        }
    }
    return lost;
}

Result<bool> delete_characters(const vorn::VornDoc& doc,
                               std::span<const std::pair<vorn::ContainerID, vorn::ID>> chars) {
    vorn::HashMap<vorn::ContainerID, std::vector<uint64_t>> deletes;
    for (const auto& [text, id] : chars) {
        const auto found = locate(doc, text, id);
        if (found && found->present) deletes[text].push_back(found->index);
    }
    for (auto& [text, places] : deletes) {
        std::sort(places.begin(), places.end(), std::greater<>());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        const vorn::TextHandler handler = vorn::get_text(doc, text);
        for (const uint64_t pos : places)
            TRY(handler.delete_(pos, 1, Unit::Unicode));
    }
    return !deletes.empty();
}

}  // namespace penloft::core
