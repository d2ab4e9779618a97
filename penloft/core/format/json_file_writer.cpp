/*
 * Writes a Loaded as JSON by walking the model and sending keys and values to one JsonWriter in a
 * fixed order. Most ids turn back into text through the id map, so the file keeps the texts it was
 * read with. Checkpoints go out in list order, each state in full or as a delta against one
 * written before it, with the same bookkeeping the reader uses to rebuild them. The walk over the
 * tree is recursive and sets no depth limit of its own; fits_json is the separate check to make
 * before a save.
 */
#include "penloft/core/format/json_file_writer.h"

#include <algorithm>
#include <climits>
#include <map>
#include <unordered_map>

#include "penloft/core/format/checkpoint_state.h"

namespace penloft::core::file {
namespace {

using format::JsonWriter;

// A writer of deltas stops a chain after this many, so that a reader rebuilds any state from
// at most this many steps from one written in full.
constexpr int max_delta_depth = 19;
// A delta pays when it is this many code units shorter than the state it replaces.
constexpr uint64_t delta_overhead = 32;

void write_marker(JsonWriter& out, const MarkerKind& kind) {
    out.key("kind");
    out.string(kind.name());
    // A section of level 1 is written with its kind alone; level 2 adds `"level": 2`.
    if (kind.type == MarkerKind::Type::Section && kind.level != 1) {
        out.key("level");
        out.number(uint64_t{kind.level});
    } else if (kind.type == MarkerKind::Type::Item) {
        out.key("ordered");
        out.boolean(kind.ordered);
        out.key("depth");
        out.number(uint64_t{kind.depth});
    }
}

// A null `anchors` or `marks` leaves that part out altogether, for callers that want the bare
// tree.
void write_text(JsonWriter& out, const TextNode& node, const IdMap& ids, const AnchorsMap* anchors,
                const MarksMap* marks) {
    out.key("content");
    out.string(node.text.str());
    if (anchors) {
        // An empty list is treated like no entry, so the output never holds an empty `comments`
        // array.
        if (const auto found = anchors->find(node.id);
            found != anchors->end() && !found->second.empty()) {
            out.key("comments");
            out.begin_array();
            for (const CommentAnchor& anchor : found->second) {
                out.begin_object();
                out.key("id");
                out.string(ids.text_for(anchor.comment));
                out.key("start");
                out.number(anchor.start);
                out.key("end");
                out.number(anchor.end);
                out.end_object();
            }
            out.end_array();
        }
    }
    if (marks) {
        // As with the anchors, a text without marks gets no key.
        if (const auto& ranges = node_marks(*marks, node.id); !ranges.empty()) {
            out.key("marks");
            out.begin_array();
            for (const MarkRange& range : ranges) {
                out.begin_object();
                out.key("mark");
                out.string(style_key(range.mark));
                out.key("start");
                out.number(range.start);
                out.key("end");
                out.number(range.end);
                out.end_object();
            }
            out.end_array();
        }
    }
}

void write_labels(JsonWriter& out, const AltNode& node) {
    // Only labels of takes count: a label past the last take is not written, and a list of
    // nulls alone would read back as no labels.
    const size_t written = std::min(node.labels.size(), node.children.size());
    // Three takes with labels null, null, null, "B" give nothing here, because "B" belongs to no
    // take. With "A", null, null, "B" the first label counts and the array becomes "A", null,
    // null.
    const bool any = std::any_of(node.labels.begin(), node.labels.begin() + written,
                                 [](const auto& label) { return label.has_value(); });
    if (!any) return;
    out.key("labels");
    out.begin_array();
    // One label per take: cut to the takes or filled with absent labels.
    for (size_t i = 0; i < node.children.size(); ++i) {
        // The size test comes first because the list may be shorter than the takes: three takes
        // with the single label "A" are written as "A", null, null.
        if (i < node.labels.size() && node.labels[i]) {
            out.string(*node.labels[i]);
        } else {
            out.null();
        }
    }
    out.end_array();
}

void write_author(JsonWriter& out, const Author& author) {
    out.begin_object();
    out.key("name");
    out.string(author.name);
    out.key("kind");
    out.string(author_kind_text(author.kind));
    out.end_object();
}

void write_comment(JsonWriter& out, const Comment& comment) {
    out.begin_object();
    out.key("author");
    write_author(out, comment.author);
    out.key("at");
    out.string(rfc3339_text(comment.at));
    out.key("body");
    out.string(comment.body);
    // `replies` and `resolved` appear only when there is something to say, while author, time and
    // body are always written.
    if (!comment.replies.empty()) {
        out.key("replies");
        out.begin_array();
        for (const Reply& reply : comment.replies) {
            out.begin_object();
            out.key("id");
            // A reply's id is printed from the ULID itself; the id map is asked only for the id of
            // the comment, in write_comments.
            out.string(reply.id.to_string());
            out.key("author");
            write_author(out, reply.author);
            out.key("at");
            out.string(rfc3339_text(reply.at));
            out.key("body");
            out.string(reply.body);
            out.end_object();
        }
        out.end_array();
    }
    if (comment.resolved) {
        out.key("resolved");
        out.begin_object();
        out.key("by");
        write_author(out, comment.resolved->by);
        out.key("at");
        out.string(rfc3339_text(comment.resolved->at));
        out.end_object();
    }
    out.end_object();
}

void write_comments(JsonWriter& out, const Loaded& loaded) {
    // Two comments under one id text would be one member twice: the later ULID's stays.
    std::map<Ulid, const Comment*> by_id;
    // The unanchored comments go in first and the document's own overwrite them, so where both
    // hold a ULID the document's comment is the one written. The pointers lead into `loaded`,
    // which outlives both maps.
    for (const auto& [id, comment] : loaded.unanchored_comments)
        by_id.emplace(id, &comment);
    for (const auto& [id, comment] : loaded.document.comments)
        by_id.insert_or_assign(id, &comment);
    // Sorting again by id text makes the order of the output depend on the texts alone, not on
    // ULIDs that may be drawn anew at each load.
    std::map<std::string, const Comment*> by_text;
    for (const auto& [id, comment] : by_id)
        by_text.insert_or_assign(loaded.ids.text_for(id), comment);
    out.begin_object();
    for (const auto& [text, comment] : by_text) {
        out.key(text);
        write_comment(out, *comment);
    }
    out.end_object();
}

void write_starred(JsonWriter& out, const Loaded& loaded) {
    out.begin_array();
    for (const Starred& starred : loaded.starred) {
        out.begin_object();
        out.key("id");
        // Written as it stands, since the reader keeps this id as text and never puts it in the id
        // map.
        out.string(starred.id);
        out.key("name");
        if (starred.name) {
            out.string(*starred.name);
        } else {
            out.null();
        }
        out.key("configuration");
        write_configuration(out, starred.configuration, loaded.ids);
        out.end_object();
    }
    out.end_array();
}

// The inverse of the reader's time_of for whole milliseconds: second -1 with 999,000,000 ns gives
// -1000 + 999 = -1. Smaller parts of a millisecond are cut off.
int64_t milliseconds(UtcTime at) {
    // Done in 128 bits because seconds times 1000 can pass the 64-bit range; the clamp then gives
    // the nearest limit where a plain cast would change the value.
    const __int128 ms = static_cast<__int128>(at.seconds) * 1000 + at.nanos / 1'000'000;
    return static_cast<int64_t>(std::clamp<__int128>(ms, INT64_MIN, INT64_MAX));
}

void write_checkpoint(JsonWriter& out, const LoadedCheckpoint& checkpoint, const IdMap& ids,
                      const std::string& state, const std::optional<StateDelta>& delta) {
    out.begin_object();
    out.key("id");
    out.string(ids.text_for(checkpoint.id));
    out.key("parentId");
    // An absent parent or name is written as null, so these keys are present in every checkpoint.
    if (checkpoint.parent) {
        out.string(ids.text_for(*checkpoint.parent));
    } else {
        out.null();
    }
    out.key("timestamp");
    out.number(milliseconds(checkpoint.at));
    out.key("name");
    if (checkpoint.name) {
        out.string(*checkpoint.name);
    } else {
        out.null();
    }
    out.key("excerpt");
    out.string(checkpoint.excerpt);
    out.key("auto");
    out.boolean(checkpoint.auto_made);
    // Exactly one of `delta` and `state` is written; with a delta the full text in `state` is not
    // used here.
    if (delta) {
        out.key("delta");
        out.begin_object();
        out.key("p");
        out.number(delta->p);
        out.key("s");
        out.number(delta->s);
        out.key("r");
        out.string(delta->r);
        out.end_object();
    } else {
        out.key("state");
        out.string(state);
    }
    out.end_object();
}

void write_history(JsonWriter& out, const LoadedHistory& history, const IdMap& ids) {
    // Keyed by id text and filled in list order, as the reader keys and fills them: a delta is
    // only written against a state the reader has already rebuilt under the parent's id text.
    std::unordered_map<std::string, std::string> states;
    // The number of deltas between each state and the full one it starts from. It gets the same
    // keys as `states`, so depths.at cannot miss once the parent's state has been found.
    std::unordered_map<std::string, int> depths;
    out.begin_object();
    out.key("checkpoints");
    out.begin_array();
    for (const LoadedCheckpoint& checkpoint : history.checkpoints) {
        std::string state = state_text(checkpoint.state, ids);
        std::optional<StateDelta> delta;
        int depth = 0;
        if (checkpoint.parent) {
            const std::string parent = ids.text_for(*checkpoint.parent);
            const auto parent_state = states.find(parent);
            // After a full state at depth 0, nineteen deltas in a row reach depth 19. The next
            // would be the twentieth, so it is written in full and the count starts again at 0.
            if (parent_state != states.end() && depths.at(parent) + 1 <= max_delta_depth) {
                StateDelta candidate = state_delta(parent_state->second, state);
                // The comparison is strict and in UTF-16 code units: for a state of 1000 units a
                // replacement of 967 becomes a delta, one of 968 does not.
                if (delta_overhead + utf16_length(candidate.r) < utf16_length(state)) {
                    delta = std::move(candidate);
                    depth = depths.at(parent) + 1;
                }
            }
        }
        write_checkpoint(out, checkpoint, ids, state, delta);
        const std::string id = ids.text_for(checkpoint.id);
        // Recorded for full states and deltas alike, so the next checkpoint can build on either. A
        // repeated id takes the place of the earlier entry, as it does in the reader.
        depths[id] = depth;
        // Moved only now, because write_checkpoint above still needed the text.
        states[id] = std::move(state);
    }
    out.end_array();
    out.key("currentId");
    if (history.current) {
        out.string(ids.text_for(*history.current));
    } else {
        out.null();
    }
    out.end_object();
}

}  // namespace

void write_node(JsonWriter& out, const DocNode& node, const IdMap& ids, const AnchorsMap* anchors,
                const MarksMap* marks) {
    out.begin_object();
    out.key("type");
    node.visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            // The branches are chosen at compile time, since each node type has only some of the
            // members used below: a text node has no children, and only an alternative has labels.
            if constexpr (std::is_same_v<T, TextNode>) {
                out.string("text");
            } else if constexpr (std::is_same_v<T, MarkerNode>) {
                out.string("marker");
            } else if constexpr (std::is_same_v<T, SeqNode>) {
                out.string("seq");
            } else {
                out.string("alt");
            }
            out.key("id");
            out.string(ids.text_for(n.id));
            if constexpr (std::is_same_v<T, TextNode>) {
                write_text(out, n, ids, anchors, marks);
            } else if constexpr (std::is_same_v<T, MarkerNode>) {
                write_marker(out, n.marker);
            } else {
                // Written even when empty, so a sequence or alternative always has its `children`
                // array.
                out.key("children");
                out.begin_array();
                for (const DocNode& child : n.children)
                    write_node(out, child, ids, anchors, marks);
                out.end_array();
                if constexpr (std::is_same_v<T, AltNode>) {
                    write_labels(out, n);
                    if (n.name) {
                        out.key("name");
                        out.string(*n.name);
                    }
                }
            }
        });
    out.end_object();
}

void write_configuration(JsonWriter& out, const AltConfiguration& configuration, const IdMap& ids) {
    // If two alternatives share one id text, the one met later in `configuration` stays, so that
    // the object never repeats a key.
    std::map<std::string, std::string> by_text;
    for (const auto& [alt, take] : configuration)
        by_text.insert_or_assign(ids.text_for(alt), ids.text_for(take));
    out.begin_object();
    for (const auto& [alt, take] : by_text) {
        out.key(alt);
        out.string(take);
    }
    out.end_object();
}

namespace {

bool within_json_depth(const DocNode& node, size_t depth) {
    // Tested before the children are looked at, so this recursion itself ends one level past the
    // limit, however deep the tree goes.
    if (depth > deepest_json_node) return false;
    const std::vector<DocNode>* children = node.children();
    // A node without a child list passes at once, and so does one whose list is empty.
    return !children || std::ranges::all_of(*children, [&](const DocNode& child) {
        return within_json_depth(child, depth + 1);
    });
}

}  // namespace

bool fits_json(const Loaded& loaded) {
    if (!within_json_depth(loaded.document.root, 0)) return false;
    // Each state counts from depth 0 again, because the reader parses a state text as JSON of its
    // own and not as part of the file's nesting.
    return !loaded.history ||
           std::ranges::all_of(loaded.history->checkpoints, [](const LoadedCheckpoint& checkpoint) {
               return within_json_depth(checkpoint.state.root, 0);
           });
}

std::string write_json(const Loaded& loaded) {
    JsonWriter out(JsonWriter::Layout::Pretty);
    out.begin_object();
    out.key("format");
    out.string("penloft");
    out.key("version");
    // The only version read_json accepts.
    out.number(uint64_t{1});
    out.key("structure");
    write_node(out, loaded.document.root, loaded.ids, &loaded.document.anchors,
               &loaded.document.marks);
    // Written even when empty, unlike comments, starred entries and history, which leave no key
    // when there are none.
    out.key("configuration");
    write_configuration(out, loaded.document.configuration, loaded.ids);
    if (!loaded.document.comments.empty() || !loaded.unanchored_comments.empty()) {
        out.key("comments");
        write_comments(out, loaded);
    }
    if (!loaded.starred.empty()) {
        out.key("starred");
        write_starred(out, loaded);
    }
    if (loaded.history) {
        out.key("history");
        write_history(out, *loaded.history, loaded.ids);
    }
    out.end_object();
    return out.take();
}

}  // namespace penloft::core::file
