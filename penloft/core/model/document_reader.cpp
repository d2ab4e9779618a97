// Reading the Document out of a peer's engine state.
#include <algorithm>
#include <map>
#include <set>
#include <span>

#include "penloft/core/model/node_reader.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/text_runs.h"

namespace penloft::core {

namespace {

using vorn::VornValue;

// What a text's runs give the model: its content, and the marks and comment anchors they carry.
struct TextRead {
    Rope content;
    // Set for a styled text, even with no mark among its styles.
    std::optional<std::vector<MarkRange>> marks;
    std::vector<CommentAnchor> anchors;

    // Takes the runs by value, because the text of a single run is moved out of them.
    static TextRead of(std::vector<vorn::TextDelta> runs) {
        TextRead read;
        // The byte total is kept only to reserve the joined string once.
        size_t bytes = 0;
        bool styled = false;
        bool commented = false;
        for (const vorn::TextDelta& item : runs) {
            const auto* insert = std::get_if<vorn::TextDeltaInsert>(&item);
            if (!insert) continue;
            bytes += insert->insert.size();
            if (!insert->attributes || insert->attributes->empty()) continue;
            styled = true;
            commented =
                commented || std::ranges::any_of(*insert->attributes, [](const auto& style) {
                    return comment_of_style_key(style.first).has_value();
                });
        }
        // Anchors and marks must be taken before the content, since moving the text out below
        // leaves the run empty.
        if (commented) read.anchors = anchors_of_runs(runs);
        if (styled) read.marks = mark_ranges_of_runs(runs);
        std::string content;
        // A text of one run gives up its string without a copy; several are joined in order.
        if (auto* only =
                runs.size() == 1 ? std::get_if<vorn::TextDeltaInsert>(&runs[0]) : nullptr) {
            content = std::move(only->insert);
        } else {
            content.reserve(bytes);
            for (const vorn::TextDelta& item : runs)
                if (const auto* insert = std::get_if<vorn::TextDeltaInsert>(&item))
                    content += insert->insert;
        }
        read.content = Rope(std::move(content));
        return read;
    }
};

// What the reader takes from a node's meta map while the engine lends its entries: the same as
// the attribute readers of attributes.h take from a map handler.
struct NodeFacts {
    enum class Kind { Missing, Alt, Marker, Text, Other };
    enum class Marker { None, Section, Para, Item, Other };

    vorn::TreeID node{};
    std::optional<Ulid> id;
    // Whether "ulid" is a ULID's canonical text, as the node index takes.
    bool canonical = false;
    Kind kind = Kind::Missing;
    // What "text" holds, when a text container.
    std::optional<vorn::ContainerID> text;
    Marker marker = Marker::None;
    std::optional<uint8_t> level;
    std::optional<uint8_t> depth;
    bool ordered = false;
    std::optional<std::string> name;
    std::optional<std::string> active;
    std::optional<std::string> label;
    // The text, when read with the node.
    std::optional<TextRead> text_read;

    static NodeFacts of(vorn::TreeID node, std::span<const vorn::MapEntryRef> entries) {
        NodeFacts facts;
        facts.node = node;
        for (const vorn::MapEntryRef& entry : entries)
            facts.take(entry.key, *entry.value);
        return facts;
    }
    static NodeFacts with_text(vorn::TreeID node, std::span<const vorn::MapEntryRef> entries,
                               const vorn::HeldTexts& texts) {
        NodeFacts facts = of(node, entries);
        // This can be decided only once all entries are taken, as "kind" and "text" are separate
        // entries. Either one missing leaves text_read unset.
        if (facts.kind == Kind::Text && facts.text)
            facts.text_read = TextRead::of(texts.to_delta(*facts.text));
        return facts;
    }

    MarkerKind marker_kind() const {
        switch (marker) {
            case Marker::Section:
                // A missing level counts as 0 and becomes 1; a stored 9 becomes 6.
                return MarkerKind::section(std::clamp<uint8_t>(level.value_or(0), 1, 6));
            case Marker::Para:
                return MarkerKind::para();
            case Marker::Item:
                return MarkerKind::item(ordered, std::clamp<uint8_t>(depth.value_or(0), 1, 9));
            case Marker::None:
            case Marker::Other:
                break;
        }
        // A missing or unknown marker name still gives a marker, so the node is kept as a line
        // break.
        return MarkerKind::line_break();
    }

private:
    // A value of the wrong type counts as if the entry were missing, and unknown keys are ignored.
    // Only read_node decides which gaps are errors.
    void take(std::string_view key, const VornValue& value) {
        const bool is_string = value.kind() == VornValue::Kind::String;
        const std::string_view text_value = is_string ? value.as_string() : std::string_view();
        if (key == "ulid") {
            if (!is_string) return;
            const auto parsed = Ulid::parse(text_value);
            if (!parsed) return;
            id = *parsed;
            // Parsing takes the alphabet in either case; the canonical form is upper.
            canonical =
                std::ranges::none_of(text_value, [](char c) { return c >= 'a' && c <= 'z'; });
        } else if (key == "kind") {
            if (!is_string) return;
            // An unknown string becomes Other, which read_node reads as a seq. Missing is kept for
            // an absent or non-string kind, which fails the read.
            kind = text_value == "alt"      ? Kind::Alt
                   : text_value == "marker" ? Kind::Marker
                   : text_value == "text"   ? Kind::Text
                                            : Kind::Other;
        } else if (key == "text") {
            // The container type is tested here because read_text uses the result of as_text()
            // without a null check.
            if (value.kind() == VornValue::Kind::Container &&
                value.as_container().container_type().kind() == vorn::ContainerType::Kind::Text)
                text = value.as_container();
        } else if (key == "marker") {
            if (!is_string) return;
            marker = text_value == "section" ? Marker::Section
                     : text_value == "para"  ? Marker::Para
                     : text_value == "item"  ? Marker::Item
                                             : Marker::Other;
        } else if (key == "level") {
            level = small_number(value);
        } else if (key == "depth") {
            depth = small_number(value);
        } else if (key == "ordered") {
            // Anything but a true Bool means unordered, even the number 1.
            ordered = value.kind() == VornValue::Kind::Bool && value.as_bool();
        } else if (key == "name") {
            if (is_string) name = std::string(text_value);
        } else if (key == "active") {
            if (is_string) active = std::string(text_value);
        } else if (key == "label") {
            if (is_string) label = std::string(text_value);
        }
    }

    // An I64 from 0 to 255.
    static std::optional<uint8_t> small_number(const VornValue& value) {
        if (value.kind() != VornValue::Kind::I64) return std::nullopt;
        const int64_t number = value.as_i64();
        // Out of range means absent rather than wrapped or cut off. A section level of 200 passes
        // and is clamped to 6, but 300 is dropped and so ends as level 1.
        if (number < 0 || number > 255) return std::nullopt;
        return static_cast<uint8_t>(number);
    }
};

// Walks the tree and builds nodes, writing takes in use, anchors and marks into maps that belong
// to the caller and must outlive it. With anchors null, comment anchors are skipped.
struct Reader {
    const vorn::TreeHandler& tree;
    AltConfiguration& configuration;
    AnchorsMap* anchors;
    MarksMap& marks;
    // Seqs and alts are read without their children.
    bool alone = false;
    // Where the nodes read go for the node index, when it is built from this read.
    std::vector<IndexedNode>* indexed = nullptr;

    // Takes the facts as non-const because read_text moves the text out of them, so each NodeFacts
    // is good for one read.
    Result<DocNode> read_node(NodeFacts& node, size_t depth) {
        using Kind = NodeFacts::Kind;
        // Bounds the recursion. The top node has depth 0, so a node at exactly max_depth is still
        // read.
        if (depth > Error::max_depth) return std::unexpected(Error::TooDeep{});
        if (!node.id) return std::unexpected(Error::Malformed{"ulid"});
        const Ulid& id = *node.id;
        if (node.kind == Kind::Missing) return std::unexpected(Error::Malformed{"kind"});
        // The index takes canonical ULIDs only; it reads the nodes left out itself.
        if (indexed && node.canonical) indexed->push_back({node.node, id, TextRef::of(node.node, node.text)});
        if (node.kind == Kind::Alt) return read_alt(node, depth);
        if (node.kind == Kind::Marker) return DocNode(MarkerNode{id, node.marker_kind()});
        if (node.kind == Kind::Text) return DocNode(read_text(id, node));
        // Whatever is not an alt, a marker or a text is read as a seq, including unknown kinds.
        SeqNode seq{id, {}};
        if (alone) return DocNode(std::move(seq));
        // The children's facts are copied out first, so the recursion runs after the engine's
        // callback has ended and does not depend on the lent entries.
        std::vector<NodeFacts> children = children_of(tree, node.node);
        seq.children.reserve(children.size());
        for (NodeFacts& child : children) {
            // An error in one child ends the read of the whole tree; no partial node is returned.
            seq.children.push_back(TRY(read_node(child, depth + 1)));
        }
        return DocNode(std::move(seq));
    }

    static std::vector<NodeFacts> children_of(const vorn::TreeHandler& tree,
                                              const vorn::TreeParent& parent) {
        std::vector<NodeFacts> children;
        tree.read_children_with_texts(
            parent, [&](vorn::TreeID child, auto entries, const vorn::HeldTexts& texts) {
                // Texts are read here, while the engine holds them, so read_text need not open a
                // handler for each.
                children.push_back(NodeFacts::with_text(child, entries, texts));
            });
        return children;
    }
    static std::vector<NodeFacts> children_of(const vorn::TreeHandler& tree, vorn::TreeID node) {
        return children_of(tree, vorn::TreeParent::node(node));
    }

    Result<DocNode> read_alt(const NodeFacts& node, size_t depth) {
        const Ulid& id = *node.id;
        AltNode alt{id, {}, {}, node.name};
        if (alone) return DocNode(std::move(alt));
        for (NodeFacts& child : children_of(tree, node.node)) {
            // One label, possibly absent, is pushed per child, so label and take share an index.
            alt.labels.push_back(child.label);
            alt.children.push_back(TRY(read_node(child, depth + 1)));
        }
        // An alt without any labelled take gets an empty list instead of a list of absent labels;
        // AltNode's equality tells the two apart. With only the second of two takes labelled, both
        // entries stay.
        if (std::none_of(alt.labels.begin(), alt.labels.end(),
                         [](const auto& label) { return label.has_value(); })) {
            alt.labels.clear();
        }
        if (node.active) {
            const auto take = Ulid::parse(*node.active);
            // The take in use is recorded only if it names a child just read. A stale or
            // unparsable value leaves the alt out of the configuration, and the read goes on.
            if (take && std::any_of(alt.children.begin(), alt.children.end(),
                                    [&](const DocNode& child) { return child.id() == *take; })) {
                configuration[id] = *take;
            }
        }
        return DocNode(std::move(alt));
    }

    TextNode read_text(const Ulid& id, NodeFacts& node) {
        // A text node without a text container is an empty text, not an error.
        if (!node.text) return {id, Rope()};
        // The text is already there for nodes that came through children_of. read_node_alone
        // gathers facts without it, so it is then fetched through a handler on the tree's
        // document.
        TextRead read = node.text_read
                            ? std::move(*node.text_read)
                            : TextRead::of(vorn::Handler::new_attached(
                                               *node.text, tree.inner_state().value()->doc)
                                               .as_text()
                                               ->to_delta());
        if (anchors) {
            for (const CommentAnchor& anchor : read.anchors)
                add_comment_range(*anchors, id, anchor.comment, anchor.start, anchor.end);
        }
        // A styled text passes its list on even when that list is empty; an unstyled one makes no
        // call.
        if (read.marks) set_node_marks(marks, id, std::move(*read.marks));
        return {id, std::move(read.content)};
    }
};

const VornValue* map_entry(const VornValue& map, std::string_view key) {
    // Answering null for a value that is not a map lets callers look up nested entries without
    // testing the type first.
    if (map.kind() != VornValue::Kind::Map) return nullptr;
    const auto it = map.as_map().find(key);
    return it == map.as_map().end() ? nullptr : &it->second;
}

std::optional<std::string> string_entry(const VornValue& map, std::string_view key) {
    const VornValue* value = map_entry(map, key);
    if (!value || value->kind() != VornValue::Kind::String) return std::nullopt;
    return std::string(value->as_string());
}

std::optional<UtcTime> time_entry(const VornValue& map, std::string_view key) {
    const auto text = string_entry(map, key);
    return text ? parse_rfc3339(*text) : std::nullopt;
}

// Accepts null so that the result of map_entry can be passed straight in. Both the name and a
// known kind are required.
std::optional<Author> read_author(const VornValue* value) {
    if (!value) return std::nullopt;
    const auto name = string_entry(*value, "name");
    const auto kind_text = string_entry(*value, "kind");
    const auto kind = kind_text ? parse_author_kind(*kind_text) : std::nullopt;
    if (!name || !kind) return std::nullopt;
    return Author{*name, *kind};
}

std::optional<Reply> read_reply(const VornValue& value) {
    const auto id_text = string_entry(value, "id");
    // The empty error only gives both arms a common type; a missing id and a bad one are then
    // rejected alike below.
    const auto id = id_text ? Ulid::parse(*id_text) : std::unexpected(std::string_view());
    const auto author = read_author(map_entry(value, "author"));
    const auto at = time_entry(value, "at");
    const auto body = string_entry(value, "body");
    if (!id || !author || !at || !body) return std::nullopt;
    return Reply{*id, *author, *at, *body};
}

std::optional<Comment> read_comment(const VornValue& value) {
    if (value.kind() != VornValue::Kind::Map) return std::nullopt;
    Comment comment;
    if (const VornValue* replies = map_entry(value, "replies");
        replies && replies->kind() == VornValue::Kind::List) {
        for (const VornValue& element : replies->as_list()) {
            // A malformed reply is dropped on its own and the thread is kept. The others stay in
            // stored order.
            if (auto reply = read_reply(element)) comment.replies.push_back(std::move(*reply));
        }
    }
    // A "resolved" entry that is not a map leaves the comment open.
    if (const VornValue* resolved = map_entry(value, "resolved");
        resolved && resolved->kind() == VornValue::Kind::Map) {
        const auto by = read_author(map_entry(*resolved, "by"));
        const auto at = time_entry(*resolved, "at");
        // A resolution without a valid author or time rejects the whole comment, rather than
        // showing it as open.
        if (!by || !at) return std::nullopt;
        comment.resolved = Resolution{*by, *at};
    }
    const auto author = read_author(map_entry(value, "author"));
    const auto at = time_entry(value, "at");
    const auto body = string_entry(value, "body");
    // The comment's own author, time and body are all required; without one of them the thread is
    // dropped with its replies.
    if (!author || !at || !body) return std::nullopt;
    comment.author = *author;
    comment.at = *at;
    comment.body = *body;
    return comment;
}

// Reads the tree first and the comments second, then reconciles them, so that in the result every
// anchor has its comment and every comment has an anchor. anchors_left_out tells the caller that
// anchors in the texts did not make it into the document.
Result<Document> read_whole(const Peer& peer, bool& anchors_left_out,
                            std::vector<IndexedNode>* indexed) {
    anchors_left_out = false;
    const vorn::TreeHandler nodes = peer.tree();
    std::vector<NodeFacts> top = Reader::children_of(nodes, vorn::TreeParent::root());
    // Only the first top node becomes the document; further ones are not read.
    if (top.empty()) return std::unexpected(Error::NoDocument{});
    const vorn::MapHandler comment_map = peer.comments();
    const bool has_comments = comment_map.len() > 0;

    AltConfiguration configuration;
    AnchorsMap anchors;
    MarksMap marks;
    // Anchors are read without comments too, to tell whether any were left out.
    Reader reader{nodes, configuration, &anchors, marks, false, indexed};
    DocNode root = TRY(reader.read_node(top.front(), 0));
    // The maps can be moved out now because the reader, which refers to them, is finished. The
    // anchors stay behind, as they still have to be checked against the comments.
    Document document{std::move(root), std::move(configuration), {}, {}, std::move(marks)};
    if (!has_comments) {
        // With no comments stored, any anchor found points at nothing, so it is reported and none
        // is returned.
        anchors_left_out = !anchors.empty();
        return document;
    }

    const VornValue all = comment_map.get_deep_value();
    if (all.kind() == VornValue::Kind::Map) {
        for (const auto& [key, value] : all.as_map()) {
            const auto id = Ulid::parse(key);
            // An entry with a key that is no ULID, or with a malformed comment, is skipped. Its
            // anchors then fall out below and set the flag.
            if (!id) continue;
            if (auto comment = read_comment(value))
                document.comments.emplace(*id, std::move(*comment));
        }
    }
    for (auto it = anchors.begin(); it != anchors.end();) {
        // With anchors for A and B and comments B and C, this pass drops A's anchors and sets the
        // flag, and the pass after it drops comment C. Only B is left.
        const size_t dropped = std::erase_if(it->second, [&](const CommentAnchor& anchor) {
            return !document.comments.contains(anchor.comment);
        });
        anchors_left_out = anchors_left_out || dropped > 0;
        // A node whose list ran empty is removed, which keeps the rule that no list in AnchorsMap
        // is empty. erase returns the next entry, so the walk goes on from there.
        it = it->second.empty() ? anchors.erase(it) : std::next(it);
    }
    std::set<Ulid> anchored;
    for (const auto& [node, list] : anchors) {
        for (const CommentAnchor& anchor : list)
            anchored.insert(anchor.comment);
    }
    // Comments dropped for want of an anchor are not reported through the flag.
    std::erase_if(document.comments,
                  [&](const auto& entry) { return !anchored.contains(entry.first); });
    document.anchors = std::move(anchors);
    return document;
}

}  // namespace

// Reads one node without its children: a seq or alt comes back with none, while a text brings its
// content and marks, and its anchors if a map is given. Anchors are not checked against the stored
// comments here.
Result<DocNode> read_node_alone(const Peer& peer, vorn::TreeID node, MarksMap& marks,
                                AnchorsMap* anchors) {
    // Reader needs a configuration to refer to, but with alone set read_alt returns before it
    // writes one.
    AltConfiguration unused;
    const vorn::TreeHandler nodes = peer.tree();
    Reader reader{nodes, unused, anchors, marks, true};
    std::optional<NodeFacts> facts;
    TRY(nodes.read_node_meta(
        node, [&](vorn::TreeID read, auto entries) { facts = NodeFacts::of(read, entries); }));
    // Relies on a successful read_node_meta having called back, which is what fills facts.
    return reader.read_node(*facts, 0);
}

std::optional<Comment> read_comment_alone(const Peer& peer, const Ulid& comment) {
    const auto entry = peer.comments().get(comment.to_string());
    const vorn::Handler* handler = entry ? entry->as_handler() : nullptr;
    // Only an entry held as a map container is read; a plain value counts as no comment.
    if (!handler || !handler->as_map()) return std::nullopt;
    // Unlike in a whole read, a comment that no text anchors is still returned.
    return read_comment(handler->as_map()->get_deep_value());
}

Result<Document> Peer::document() const {
    // Callers of this form do not learn whether anchors were left out.
    bool anchors_left_out = false;
    return read_document(*this, anchors_left_out);
}

namespace {

// The marker as a read of the attributes write_new_marker gives it makes it (NodeFacts).
MarkerKind as_read(MarkerKind kind) {
    using Type = MarkerKind::Type;
    switch (kind.type) {
        case Type::Section:
            return MarkerKind::section(std::clamp<uint8_t>(kind.level, 1, 6));
        case Type::Para:
            return MarkerKind::para();
        case Type::Item:
            return MarkerKind::item(kind.ordered, std::clamp<uint8_t>(kind.depth, 1, 9));
        case Type::Break:
            break;
    }
    return MarkerKind::line_break();
}

}  // namespace

// Answers true only for documents simple enough to be sure of; false means no more than that a
// read could differ. Alts, takes in use, anchors and comments rule it out at once.
bool reads_back_as_written(const Document& document) {
    if (!document.configuration.empty() || !document.anchors.empty() ||
        !document.comments.empty()) {
        return false;
    }
    std::map<Ulid, uint64_t> text_chars;
    // An explicit stack keeps a deep tree from using up the call stack. The order of the visits
    // does not matter to the tests.
    std::vector<const DocNode*> stack{&document.root};
    while (!stack.empty()) {
        const DocNode& node = *stack.back();
        stack.pop_back();
        if (node.get<AltNode>()) return false;
        if (const auto* marker = node.get<MarkerNode>()) {
            // A section of level 0 would read back as level 1, so it differs from its read form
            // and fails here.
            if (as_read(marker->marker) != marker->marker) return false;
        } else if (const auto* text = node.get<TextNode>()) {
            // Texts sharing a ULID read back with one list of marks.
            if (!document.marks.empty() &&
                !text_chars.emplace(text->id, text->text.char_count()).second) {
                return false;
            }
        } else if (const auto* seq = node.get<SeqNode>()) {
            for (const DocNode& child : seq->children)
                stack.push_back(&child);
        }
    }
    // Each list of marks must belong to a text in the tree, hold at least one range and stay
    // within the text: in 5 characters a range may end at 5 but not at 6. Without marks,
    // text_chars is left empty and this is true at once.
    return std::all_of(document.marks.begin(), document.marks.end(), [&](const auto& entry) {
        const auto chars = text_chars.find(entry.first);
        return chars != text_chars.end() && !entry.second.empty() &&
               std::all_of(entry.second.begin(), entry.second.end(),
                           [&](const MarkRange& range) { return range.end <= chars->second; });
    });
}

Result<Document> read_document(const Peer& peer, bool& anchors_left_out) {
    return read_whole(peer, anchors_left_out, nullptr);
}

Result<Document> read_document_and_index(Peer& peer, bool& anchors_left_out) {
    std::vector<IndexedNode> indexed;
    // A failed read returns here, before the peer's index is touched. The index is rebuilt only
    // from a complete walk.
    Document document = TRY(read_whole(peer, anchors_left_out, &indexed));
    peer.rebuild_index(indexed);
    return document;
}

}  // namespace penloft::core
