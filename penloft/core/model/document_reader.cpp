// Reading the Document out of a peer's engine state.
#include <algorithm>
#include <set>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/node_reader.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/text_runs.h"

namespace penloft::core {

namespace {

using vorn::VornValue;

struct Reader {
    const vorn::TreeHandler& tree;
    AltConfiguration& configuration;
    AnchorsMap* anchors;
    MarksMap& marks;
    // Seqs and alts are read without their children.
    bool alone = false;
    // Where the nodes read go for the node index, when it is built from this read.
    std::vector<IndexedNode>* indexed = nullptr;

    Result<DocNode> read_node(vorn::TreeID node, size_t depth) {
        if (depth > Error::max_depth) return std::unexpected(Error::TooDeep{});
        const vorn::MapHandler meta = TRY(tree.meta_map(node));
        const auto ulid = read_string_attribute(meta, "ulid");
        const auto id = ulid ? Ulid::parse(*ulid) : std::unexpected(std::string_view());
        if (!id) return std::unexpected(Error::Malformed{"ulid"});
        const auto kind = read_string_attribute(meta, "kind");
        if (!kind) return std::unexpected(Error::Malformed{"kind"});
        const auto text = indexed || *kind == "text" ? text_container_of(meta) : std::nullopt;
        // The index takes canonical ULIDs only; it reads the nodes left out itself.
        if (indexed && id->to_string() == *ulid)
            indexed->push_back({node, *id, text ? std::optional(text->id()) : std::nullopt});
        if (*kind == "alt") return read_alt(node, *id, meta, depth);
        if (*kind == "marker") return DocNode(MarkerNode{*id, read_marker(meta)});
        if (*kind == "text") return DocNode(read_text(*id, text));
        SeqNode seq{*id, {}};
        if (alone) return DocNode(std::move(seq));
        for (const vorn::TreeID child : children_of(node)) {
            seq.children.push_back(TRY(read_node(child, depth + 1)));
        }
        return DocNode(std::move(seq));
    }

    std::vector<vorn::TreeID> children_of(vorn::TreeID node) const {
        return tree.children(vorn::TreeParent::node(node)).value_or(std::vector<vorn::TreeID>{});
    }

    Result<DocNode> read_alt(vorn::TreeID node, const Ulid& id, const vorn::MapHandler& meta,
                             size_t depth) {
        AltNode alt{id, {}, {}, read_string_attribute(meta, "name")};
        if (alone) return DocNode(std::move(alt));
        for (const vorn::TreeID child : children_of(node)) {
            const vorn::MapHandler child_meta = TRY(tree.meta_map(child));
            alt.labels.push_back(read_string_attribute(child_meta, "label"));
            alt.children.push_back(TRY(read_node(child, depth + 1)));
        }
        if (std::none_of(alt.labels.begin(), alt.labels.end(),
                         [](const auto& label) { return label.has_value(); })) {
            alt.labels.clear();
        }
        if (const auto active = read_string_attribute(meta, "active")) {
            const auto take = Ulid::parse(*active);
            if (take && std::any_of(alt.children.begin(), alt.children.end(),
                                    [&](const DocNode& child) { return child.id() == *take; })) {
                configuration[id] = *take;
            }
        }
        return DocNode(std::move(alt));
    }

    static MarkerKind read_marker(const vorn::MapHandler& meta) {
        const auto marker = read_string_attribute(meta, "marker");
        if (marker == "section") {
            const uint8_t level = read_u8_attribute(meta, "level").value_or(0);
            return MarkerKind::section(std::clamp<uint8_t>(level, 1, 6));
        }
        if (marker == "para") return MarkerKind::para();
        if (marker == "item") {
            const auto ordered = meta.get("ordered");
            const VornValue* flag = ordered ? ordered->as_value() : nullptr;
            const bool is_ordered =
                flag && flag->kind() == VornValue::Kind::Bool && flag->as_bool();
            const uint8_t depth = read_u8_attribute(meta, "depth").value_or(0);
            return MarkerKind::item(is_ordered, std::clamp<uint8_t>(depth, 1, 9));
        }
        return MarkerKind::line_break();
    }

    TextNode read_text(const Ulid& id, const std::optional<vorn::TextHandler>& text) {
        if (!text) return {id, Rope()};
        const std::vector<vorn::TextDelta> runs = text->to_delta();
        std::string content;
        bool styled = false;
        bool commented = false;
        for (const vorn::TextDelta& item : runs) {
            const auto* insert = std::get_if<vorn::TextDeltaInsert>(&item);
            if (!insert) continue;
            content += insert->insert;
            if (!insert->attributes || insert->attributes->empty()) continue;
            styled = true;
            commented =
                commented || std::ranges::any_of(*insert->attributes, [](const auto& style) {
                    return comment_of_style_key(style.first).has_value();
                });
        }
        if (anchors && commented) {
            for (const CommentAnchor& anchor : anchors_of_runs(runs))
                add_comment_range(*anchors, id, anchor.comment, anchor.start, anchor.end);
        }
        if (styled) set_node_marks(marks, id, mark_ranges_of_runs(runs));
        return {id, Rope(std::move(content))};
    }
};

const VornValue* map_entry(const VornValue& map, std::string_view key) {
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
            if (auto reply = read_reply(element)) comment.replies.push_back(std::move(*reply));
        }
    }
    if (const VornValue* resolved = map_entry(value, "resolved");
        resolved && resolved->kind() == VornValue::Kind::Map) {
        const auto by = read_author(map_entry(*resolved, "by"));
        const auto at = time_entry(*resolved, "at");
        if (!by || !at) return std::nullopt;
        comment.resolved = Resolution{*by, *at};
    }
    const auto author = read_author(map_entry(value, "author"));
    const auto at = time_entry(value, "at");
    const auto body = string_entry(value, "body");
    if (!author || !at || !body) return std::nullopt;
    comment.author = *author;
    comment.at = *at;
    comment.body = *body;
    return comment;
}

Result<Document> read_whole(const Peer& peer, bool& anchors_left_out,
                            std::vector<IndexedNode>* indexed) {
    anchors_left_out = false;
    const vorn::TreeHandler nodes = peer.tree();
    const auto top = nodes.children(vorn::TreeParent::root());
    if (!top || top->empty()) return std::unexpected(Error::NoDocument{});
    const vorn::MapHandler comment_map = peer.comments();
    const bool has_comments = comment_map.len() > 0;

    AltConfiguration configuration;
    AnchorsMap anchors;
    MarksMap marks;
    // Anchors are read without comments too, to tell whether any were left out.
    Reader reader{nodes, configuration, &anchors, marks, false, indexed};
    DocNode root = TRY(reader.read_node(top->front(), 0));
    Document document{std::move(root), std::move(configuration), {}, {}, std::move(marks)};
    if (!has_comments) {
        anchors_left_out = !anchors.empty();
        return document;
    }

    const VornValue all = comment_map.get_deep_value();
    if (all.kind() == VornValue::Kind::Map) {
        for (const auto& [key, value] : all.as_map()) {
            const auto id = Ulid::parse(key);
            if (!id) continue;
            if (auto comment = read_comment(value))
                document.comments.emplace(*id, std::move(*comment));
        }
    }
    for (auto it = anchors.begin(); it != anchors.end();) {
        const size_t dropped = std::erase_if(it->second, [&](const CommentAnchor& anchor) {
            return !document.comments.contains(anchor.comment);
        });
        anchors_left_out = anchors_left_out || dropped > 0;
        it = it->second.empty() ? anchors.erase(it) : std::next(it);
    }
    std::set<Ulid> anchored;
    for (const auto& [node, list] : anchors) {
        for (const CommentAnchor& anchor : list)
            anchored.insert(anchor.comment);
    }
    std::erase_if(document.comments,
                  [&](const auto& entry) { return !anchored.contains(entry.first); });
    document.anchors = std::move(anchors);
    return document;
}

}  // namespace

Result<DocNode> read_node_alone(const Peer& peer, vorn::TreeID node, MarksMap& marks,
                                AnchorsMap* anchors) {
    AltConfiguration unused;
    const vorn::TreeHandler nodes = peer.tree();
    Reader reader{nodes, unused, anchors, marks, true};
    return reader.read_node(node, 0);
}

std::optional<Comment> read_comment_alone(const Peer& peer, const Ulid& comment) {
    const auto entry = peer.comments().get(comment.to_string());
    const vorn::Handler* handler = entry ? entry->as_handler() : nullptr;
    if (!handler || !handler->as_map()) return std::nullopt;
    return read_comment(handler->as_map()->get_deep_value());
}

Result<Document> Peer::document() const {
    bool anchors_left_out = false;
    return read_document(*this, anchors_left_out);
}

Result<Document> read_document(const Peer& peer, bool& anchors_left_out) {
    return read_whole(peer, anchors_left_out, nullptr);
}

Result<Document> read_document_and_index(Peer& peer, bool& anchors_left_out) {
    std::vector<IndexedNode> indexed;
    Document document = TRY(read_whole(peer, anchors_left_out, &indexed));
    peer.rebuild_index(indexed);
    return document;
}

}  // namespace penloft::core
