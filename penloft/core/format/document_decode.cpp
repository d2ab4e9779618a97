/*
 * Rebuilds a Document from the payload of a Read chunk, or gives the first reason it cannot.
 * `decode` cuts the payload into blocks, then `TreeReader` walks the first six side by side, each
 * with its own position, and lists the node ids in pre-order. That list is what the later steps
 * share: the configuration, comment anchors and marks name nodes by index, so the tree has to be
 * read before them. Items go the other way: they are read first and handed to the tree reader,
 * which needs them when it builds a paragraph break.
 */
#include <algorithm>
#include <array>
#include <map>
#include <unordered_set>

#include "penloft/core/format/document.h"
#include "vorn/common/result.h"

namespace penloft::core::format::document {

namespace {

constexpr size_t section_count = 13;

// What one entry of section 13 says about a paragraph break; the depth is 1 to 9 once `read_items`
// has let it through.
struct Item {
    bool ordered = false;
    uint8_t depth = 0;
};

// Adds a delta from the payload to a running index. A sum past 64 bits is refused, since a wrapped
// one would come out small and name an earlier node.
Decoded<uint64_t> add_index(uint64_t base, uint64_t delta) {
    uint64_t sum = 0;
    if (__builtin_add_overflow(base, delta, &sum)) return std::unexpected(reason::index_overflows);
    return sum;
}

// The deltas add up to node indexes: 3, 2, 4 are the nodes 3, 5 and 9. Whether such nodes exist is
// not known yet; `TreeReader` takes out the entries it uses and `check_used_up` refuses what is
// left.
Decoded<std::map<uint64_t, Item>> read_items(ByteSpan section) {
    Cursor in(section);
    auto count = TRY(read_varint(in));
    std::map<uint64_t, Item> items;
    uint64_t index = 0;
    for (uint64_t i = 0; i < count; ++i) {
        auto delta = TRY(read_varint(in));
        auto next = TRY(add_index(index, delta));
        index = next;
        auto byte = TRY(in.read_byte());
        // Clears the ordered bit alone, so that another high bit makes the depth too big: 0x12 is
        // ordered at depth 2, while 0x22 gives 34 and is refused.
        const uint8_t depth = byte & ~0x10;
        if (depth < 1 || depth > 9) return std::unexpected(reason::unknown_item);
        // A delta of 0 after the first item lands on the same index again, which `emplace` does
        // not insert.
        if (!items.emplace(index, Item{(byte & 0x10) != 0, depth}).second)
            return std::unexpected(reason::item_twice);
    }
    return items;
}

// Reads the tree of sections 1 to 6 and remembers each node's id and whether it is a text.
class TreeReader {
public:
    // The prose is held as a view, so the payload has to outlive this reader; `read_tree` copies
    // each text out of it.
    TreeReader(const std::array<ByteSpan, section_count>& sections, std::map<uint64_t, Item> items)
        : kinds_(sections[0]),
          counts_(sections[1]),
          ids_(sections[2]),
          lengths_(sections[3]),
          prose_(vorn::as_text(sections[4])),
          alt_strings_(sections[5]),
          items_(std::move(items)) {}

    // Reads one node and, through `read_children`, what is below it. The positions in the sections
    // carry over from call to call, so nodes have to be read in the order `write_tree` wrote them.
    // The depth check also bounds the recursion.
    Decoded<DocNode> read_tree(unsigned depth) {
        if (depth > max_depth) return std::unexpected(reason::too_deep);
        auto kind = TRY(kinds_.read_byte());
        // Checked here so that running out of ids gets its own reason; `decode` has already made
        // sure that the section is a multiple of sixteen bytes.
        if (ids_.remaining() < 16) return std::unexpected(reason::fewer_ids);
        auto id = TRY(read_id(ids_));
        // Takes, anchors and marks are kept by node id, so two nodes with one id could not be told
        // apart.
        if (!seen_.insert(id).second) return std::unexpected(reason::id_twice);
        // Taken before the id is added, so the root gets 0 and a parent comes before its children.
        const uint64_t index = node_ids_.size();
        node_ids_.push_back(id);
        is_text_.push_back(kind == 0);
        switch (kind) {
            case 0: {
                auto length = TRY(read_varint(lengths_));
                uint64_t end = 0;
                // Without this check a huge length could wrap round to a small `end` and pass the
                // size test below.
                if (__builtin_add_overflow(uint64_t{prose_pos_}, length, &end))
                    return std::unexpected(reason::text_past_prose);
                // The size test comes first because `on_boundary` looks at a byte of the prose.
                // With the two-byte "é" as the whole prose, a length of 1 ends on a continuation
                // byte and is refused, and a length of 2 passes. As `decode` has checked the whole
                // prose, cutting between characters keeps each text UTF-8.
                if (end > prose_.size() || !on_boundary(prose_pos_) || !on_boundary(end))
                    return std::unexpected(reason::text_not_on_boundary);
                std::string text(prose_.substr(prose_pos_, end - prose_pos_));
                prose_pos_ = end;
                return DocNode(TextNode{id, Rope(std::move(text))});
            }
            case 1: {
                auto children = TRY(read_children(depth));
                return DocNode(SeqNode{id, std::move(children)});
            }
            case 2: {
                auto count = TRY(read_varint(counts_));
                // The name and labels have to be read before the children, because a nested alt
                // takes its own strings from the same section.
                auto name = TRY(read_string(alt_strings_));
                auto labels = TRY(read_labels());
                // Once the takes are read, the labels are fitted to them: three takes with the
                // single label "a" get "a", none, none, and labels beyond the last take are cut
                // off.
                auto children = TRY(read_children(depth, count));
                // The model keeps no labels when no take has one, else one per take.
                if (std::all_of(labels.begin(), labels.end(), [](const auto& l) { return !l; }))
                    labels.clear();
                else
                    labels.resize(children.size());
                return DocNode(
                    AltNode{id, std::move(children), std::move(labels), std::move(name)});
            }
            case 3: {
                const auto item = items_.find(index);
                if (item == items_.end()) return DocNode(MarkerNode{id, MarkerKind::para()});
                const MarkerKind marker =
                    MarkerKind::item(item->second.ordered, item->second.depth);
                // Taken out once used, so that whatever remains at the end matched no paragraph
                // break.
                items_.erase(item);
                return DocNode(MarkerNode{id, marker});
            }
            case 4:
                return DocNode(MarkerNode{id, MarkerKind::line_break()});
            default:
                // The level is the kind less 0x10: 0x13 is level 3, while 0x10 would be level 0
                // and is refused.
                if (kind >= 0x11 && kind <= 0x16)
                    return DocNode(
                        MarkerNode{id, MarkerKind::section(static_cast<uint8_t>(kind - 0x10))});
                return std::unexpected(reason::unknown_kind);
        }
    }

    // After the root: sections 1, 3 and 5 are used up and every item found its marker.
    Decoded<void> check_used_up() const {
        if (!kinds_.at_end() || !ids_.at_end() || prose_pos_ != prose_.size())
            return std::unexpected(reason::more_after_root);
        // Left over are items on another kind of node and items whose index is past the last node;
        // both get this reason.
        if (!items_.empty()) return std::unexpected(reason::item_not_on_para);
        return {};
    }

    const std::vector<Ulid>& node_ids() const { return node_ids_; }
    // The index has to be below `node_ids().size()`; `read_text_index` tests that before it asks.
    bool is_text(uint64_t index) const { return is_text_[index]; }

private:
    // A UTF-8 continuation byte has the form 10xxxxxx, so the mask leaves 0x80. The end of the
    // prose is a boundary too and is tested first, as there is no byte to look at there.
    bool on_boundary(size_t pos) const {
        return pos == prose_.size() || (static_cast<uint8_t>(prose_[pos]) & 0xC0) != 0x80;
    }

    Decoded<std::vector<DocNode>> read_children(unsigned depth) {
        auto count = TRY(read_varint(counts_));
        return read_children(depth, count);
    }

    // A count larger than the nodes that follow fails in `read_tree`, when a section runs out.
    Decoded<std::vector<DocNode>> read_children(unsigned depth, uint64_t count) {
        std::vector<DocNode> children;
        for (uint64_t i = 0; i < count; ++i) {
            auto child = TRY(read_tree(depth + 1));
            children.push_back(std::move(child));
        }
        return children;
    }

    Decoded<std::vector<std::optional<std::string>>> read_labels() {
        auto count = TRY(read_varint(alt_strings_));
        std::vector<std::optional<std::string>> labels;
        for (uint64_t i = 0; i < count; ++i) {
            auto label = TRY(read_string(alt_strings_));
            labels.push_back(std::move(label));
        }
        return labels;
    }

    Cursor kinds_, counts_, ids_, lengths_;
    std::string_view prose_;
    size_t prose_pos_ = 0;
    Cursor alt_strings_;
    std::map<uint64_t, Item> items_;
    std::vector<Ulid> node_ids_;
    std::unordered_set<Ulid, UlidHash> seen_;
    // Grows in step with `node_ids_`: the same index means the same node.
    std::vector<bool> is_text_;
};

// Each take is counted from its alt: after the count, the numbers 2, 2, 5, 1 mean alt 2 with take
// 4 and alt 7 with take 8. The bounds test has to come before the indexes are turned into ids. A
// second pair for the same alt replaces the first.
Decoded<AltConfiguration> read_configuration(ByteSpan section, const TreeReader& tree) {
    Cursor in(section);
    auto count = TRY(read_varint(in));
    AltConfiguration configuration;
    const uint64_t nodes = tree.node_ids().size();
    uint64_t alt = 0;
    for (uint64_t i = 0; i < count; ++i) {
        auto alt_delta = TRY(read_varint(in));
        auto alt_index = TRY(add_index(alt, alt_delta));
        alt = alt_index;
        auto take_delta = TRY(read_varint(in));
        auto take = TRY(add_index(alt, take_delta));
        if (alt >= nodes || take >= nodes) return std::unexpected(reason::index_past_last);
        configuration.insert_or_assign(tree.node_ids()[alt], tree.node_ids()[take]);
    }
    return configuration;
}

Decoded<std::vector<Author>> read_authors(ByteSpan section) {
    Cursor in(section);
    auto count = TRY(read_varint(in));
    std::vector<Author> authors;
    for (uint64_t i = 0; i < count; ++i) {
        auto kind = TRY(in.read_byte());
        // Tested before the cast below, so that just 0 and 1 become an `AuthorKind`.
        if (kind > 1) return std::unexpected(reason::unknown_author_kind);
        auto name = TRY(read_str(in));
        authors.push_back(Author{std::string(name), static_cast<AuthorKind>(kind)});
    }
    return authors;
}

// Gives back a copy, as several comments and replies may name the same author.
Decoded<Author> read_author(Cursor& in, const std::vector<Author>& authors) {
    auto position = TRY(read_varint(in));
    if (position >= authors.size()) return std::unexpected(reason::author_not_listed);
    return authors[position];
}

// Gives a reply, its fields in the order `write_comment` puts them; `base` is the whole
// milliseconds of the comment it answers.
Decoded<Reply> read_comment(Cursor& in, const std::vector<Author>& authors, int64_t base) {
    auto id = TRY(read_id(in));
    auto author = TRY(read_author(in, authors));
    auto at = TRY(read_time(in, base));
    auto body = TRY(read_str(in));
    return Reply{id, std::move(author), at, std::string(body)};
}

// The node a range list names: a text node's index.
Decoded<uint64_t> read_text_index(Cursor& in, uint64_t& index, const TreeReader& tree,
                                  Reason not_text) {
    // `index` is the caller's running sum and carries over from one list to the next. The bounds
    // test has to come before `is_text`, and `not_text` lets anchors and marks give different
    // reasons.
    auto delta = TRY(read_varint(in));
    auto next = TRY(add_index(index, delta));
    index = next;
    if (index >= tree.node_ids().size()) return std::unexpected(reason::index_past_last);
    if (!tree.is_text(index)) return std::unexpected(not_text);
    return index;
}

// Stored as start and length, given back as start and end: 5 and 3 become 5 and 8.
Decoded<std::pair<uint64_t, uint64_t>> read_range(Cursor& in) {
    auto start = TRY(read_varint(in));
    auto length = TRY(read_varint(in));
    uint64_t end = 0;
    if (__builtin_add_overflow(start, length, &end))
        return std::unexpected(reason::range_overflows);
    return std::pair{start, end};
}

// The order matters: the ids give the entries their keys and the anchors their positions, and the
// authors have to be known before the entries that name them.
Decoded<void> read_comments(const std::array<ByteSpan, section_count>& sections,
                            const TreeReader& tree, Document& doc) {
    Cursor ids(sections[7]);
    auto count = TRY(read_varint(ids));
    std::vector<Ulid> comment_ids;
    for (uint64_t i = 0; i < count; ++i) {
        auto id = TRY(read_id(ids));
        comment_ids.push_back(id);
    }
    auto authors = TRY(read_authors(sections[8]));

    Cursor entries(sections[9]);
    for (const Ulid& id : comment_ids) {
        // A zero byte means that the payload holds no comment for this id. The id keeps its place
        // in `comment_ids`, so anchors can still name it by position.
        auto present = TRY(entries.read_byte());
        if (!present) continue;
        Comment comment;
        auto author = TRY(read_author(entries, authors));
        comment.author = std::move(author);
        auto at = TRY(read_time(entries, 0));
        comment.at = at;
        // Reply and resolution times are read against this base, so it has to be worked out just
        // as `write_comment` does.
        const int64_t base = whole_millis(at);
        auto body = TRY(read_str(entries));
        comment.body = body;
        auto replies = TRY(read_varint(entries));
        for (uint64_t r = 0; r < replies; ++r) {
            auto reply = TRY(read_comment(entries, authors, base));
            comment.replies.push_back(std::move(reply));
        }
        auto resolved = TRY(entries.read_byte());
        if (resolved) {
            auto by = TRY(read_author(entries, authors));
            auto resolved_at = TRY(read_time(entries, base));
            comment.resolved = Resolution{std::move(by), resolved_at};
        }
        doc.comments.insert_or_assign(id, std::move(comment));
    }

    Cursor ranges(sections[10]);
    auto nodes = TRY(read_varint(ranges));
    uint64_t index = 0;
    for (uint64_t n = 0; n < nodes; ++n) {
        auto node = TRY(read_text_index(ranges, index, tree, reason::anchors_not_on_text));
        auto range_count = TRY(read_varint(ranges));
        std::vector<CommentAnchor> anchors;
        for (uint64_t r = 0; r < range_count; ++r) {
            auto position = TRY(read_varint(ranges));
            if (position >= comment_ids.size()) return std::unexpected(reason::comment_not_listed);
            auto range = TRY(read_range(ranges));
            anchors.push_back(CommentAnchor{comment_ids[position], range.first, range.second});
        }
        // The model keeps each list sorted and none empty.
        std::sort(anchors.begin(), anchors.end(), anchor_order);
        // A node listed with no ranges ends up without an entry, and one listed twice, by a delta
        // of 0, keeps its last list.
        const Ulid& node_id = tree.node_ids()[node];
        if (anchors.empty())
            doc.anchors.erase(node_id);
        else
            doc.anchors.insert_or_assign(node_id, std::move(anchors));
    }
    return {};
}

Decoded<void> read_marks(ByteSpan section, const TreeReader& tree, Document& doc) {
    Cursor in(section);
    auto nodes = TRY(read_varint(in));
    uint64_t index = 0;
    for (uint64_t n = 0; n < nodes; ++n) {
        auto node = TRY(read_text_index(in, index, tree, reason::marks_not_on_text));
        auto count = TRY(read_varint(in));
        for (uint64_t r = 0; r < count; ++r) {
            auto mark = TRY(in.read_byte());
            // Read before the mark is judged, so that the range of a dropped mark is still
            // consumed and the next one starts in the right place.
            auto range = TRY(read_range(in));
            // Marks of a later version are dropped.
            if (mark <= static_cast<uint8_t>(Mark::Deleted))
                add_mark_range(doc.marks, tree.node_ids()[node], static_cast<Mark>(mark),
                               range.first, range.second);
        }
    }
    return {};
}

}  // namespace

Decoded<Document> decode(ByteSpan payload) {
    Cursor in(payload);
    std::array<ByteSpan, section_count> sections{};
    size_t present = 0;
    // These eleven have to be there; a payload that ends sooner fails in `read_block`.
    for (; present < 11; ++present) {
        auto section = TRY(read_block(in));
        sections[present] = section;
        if (present == 4 && !vorn::is_utf8(section)) return std::unexpected(reason::prose_not_utf8);
    }
    for (; present < section_count && !in.at_end(); ++present) {
        auto section = TRY(read_block(in));
        sections[present] = section;
    }

    std::map<uint64_t, Item> items;
    // A missing section is an empty span without even a count, which `read_items` could not read,
    // so it is skipped here; the marks below are guarded in the same way.
    if (present == section_count) {
        auto read = TRY(read_items(sections[12]));
        items = std::move(read);
    }
    if (sections[2].size() % 16 != 0) return std::unexpected(reason::ids_not_sixteen);

    TreeReader tree(sections, std::move(items));
    auto root = TRY(tree.read_tree(0));
    TRY(tree.check_used_up());

    // The root moves into the document, while `tree` stays in use for its node ids and text flags.
    Document doc{std::move(root), {}, {}, {}, {}};
    auto configuration = TRY(read_configuration(sections[6], tree));
    doc.configuration = std::move(configuration);
    TRY(read_comments(sections, tree, doc));
    if (present >= 12) {
        TRY(read_marks(sections[11], tree, doc));
    }
    return doc;
}

}  // namespace penloft::core::format::document
