/*
 * Turns a document tree into a flat list of entries in three steps: nested top-level seqs are
 * opened into one run of nodes, the run is cut into blocks at its markers, and each block becomes
 * an entry or extends the last list item. Entries name their parent by index, so a parent is
 * appended before anything under it. Open headings, open lists and running item numbers carry over
 * from block to block, so blocks must be handled in document order. Choice points and their takes
 * are appended right after the block that holds them.
 */
#include "penloft/shared/outline/entries.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/shared/outline/node_text.h"

namespace penloft::shared::outline {

namespace {

using core::AltNode;
using core::DocNode;
using core::MarkerKind;
using core::MarkerNode;
using core::SeqNode;
using core::Ulid;
using Run = std::vector<const DocNode*>;
using Nodes = std::span<const DocNode* const>;

// Both the upper bound for an item's depth and the number of counters; depth d counts in slot d -
// 1.
constexpr uint8_t list_levels = 9;

SharedText prefixed_id(std::string_view prefix, const Ulid& id) {
    return SharedText(prefix, id.to_string());
}

// A choice point's or a take's: its own node at the top, and covered.
EntryNodes entry_nodes_of(const Ulid& id) {
    // The single id lands in the second in-place slot, and add_covered then points the covered
    // range at that same slot, so neither call allocates.
    EntryNodes nodes(std::span(&id, 1), 1);
    nodes.add_covered(id);
    return nodes;
}

// Nested seqs of the top level open in place; any other root stands alone.
void flatten(const DocNode& node, Run& out) {
    // Stores pointers into the document, which must outlive the run. An empty seq adds nothing; a
    // seq of a, (b, c), d gives a, b, c, d.
    const auto* seq = node.get<SeqNode>();
    if (!seq) {
        out.push_back(&node);
        return;
    }
    for (const DocNode& child : seq->children) {
        if (child.get<SeqNode>())
            flatten(child, out);
        else
            out.push_back(&child);
    }
}

// A choice point covers nothing itself: its takes have entries of their own.
void add_covered(const DocNode& node, EntryNodes& out) {
    if (node.get<AltNode>()) return;
    // A seq's own id goes in ahead of its children's, so the covered ids follow document order.
    out.add_covered(node.id());
    if (const auto* seq = node.get<SeqNode>()) {
        for (const DocNode& child : seq->children)
            add_covered(child, out);
    }
}

// A piece of content together with the merged effect of the marker run before it. The indices are
// half open: begin 3 and end 5 hold nodes 3 and 4.
struct Block {
    // The first marker of the run before the content; none before the first marker.
    const DocNode* marker = nullptr;
    // Where the content lies in the node list: between two marker runs, so all in one piece.
    size_t begin = 0;
    size_t end = 0;
    bool heading = false;
    // The lowest level among the run's section markers; means nothing unless `heading` is set.
    uint8_t level = 0;
    std::optional<MarkerKind> item;
    // A line break weighs 1, any other marker 2.
    uint64_t weight = 0;

    // One break alone is the only way to reach 1: two breaks weigh 2, any other marker weighs 2 by
    // itself, and content before the first marker weighs 0.
    bool single_line_break() const { return weight == 1; }
    bool empty() const { return begin == end; }
};

// Takes the nodes text, break, section of level 2, text to two blocks: nodes 0 to 1 with no marker
// and weight 0, then nodes 3 to 4 with the break as marker, heading level 2 and weight 3.
std::vector<Block> cut_blocks(const Run& nodes) {
    std::vector<Block> blocks;
    Block current;
    bool after_marker = false;
    // A block without content is dropped along with its markers, so markers at the very end of the
    // document leave no entry and later code can rely on a first content node.
    const auto close = [&](size_t next) {
        if (!current.empty()) blocks.push_back(current);
        current = Block{};
        current.begin = current.end = next;
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        const DocNode* node = nodes[i];
        const auto* marker = node->get<MarkerNode>();
        if (!marker) {
            current.end = i + 1;
            after_marker = false;
            continue;
        }
        // The first marker after content ends the block before it; further markers of the same run
        // merge into the new block and merely push its content start past themselves.
        if (!after_marker) {
            close(i + 1);
            current.marker = node;
        } else {
            current.begin = current.end = i + 1;
        }
        after_marker = true;
        const MarkerKind& kind = marker->marker;
        current.weight += kind.type == MarkerKind::Type::Break ? 1 : 2;
        if (kind.type == MarkerKind::Type::Section) {
            // Several sections in one run make one heading of the lowest level: 3 followed by 1
            // gives 1.
            current.level = current.heading ? std::min(current.level, kind.level) : kind.level;
            current.heading = true;
        }
        if (kind.type == MarkerKind::Type::Item && !current.item) current.item = kind;
    }
    // No marker follows the last content, so it has to be closed here.
    close(nodes.size());
    return blocks;
}

// Good for one walk: the node run, open lists and headings are not reset, and the entries are
// moved out at the end. Keeps a reference to the configuration and pointers into the document, so
// both must outlive it.
class Walker {
public:
    explicit Walker(const core::AltConfiguration& configuration) : configuration_(configuration) {}

    std::vector<OutlineEntry> walk(const DocNode& root) {
        flatten(root, nodes_);
        const std::vector<Block> blocks = cut_blocks(nodes_);
        // A first estimate only: lists, choice points and takes add entries beyond one per block.
        // Any push may therefore reallocate, which is why the open headings and lists keep indices
        // instead of pointers.
        entries_.reserve(blocks.size());
        for (const Block& block : blocks) {
            // A lone break while a list is open adds a line to its last item. Two breaks weigh 2
            // and fall through to a paragraph, which ends the list. When a run holds both a
            // section and an item marker, the heading wins.
            if (block.single_line_break() && !block.heading && !lists_.empty())
                continuation(block);
            else if (!block.heading && block.item)
                item(block);
            else
                heading_or_paragraph(block);
        }
        return std::move(entries_);
    }

private:
    struct OpenHeading {
        uint8_t level = 0;
        size_t entry = 0;
    };
    struct OpenList {
        size_t list = 0;
        size_t last_item = 0;
        // The item markers' depth, 1 to 9.
        uint8_t depth = 0;
        bool ordered = false;
        // Where the last item's content starts in the node list; its continuation lines follow
        // it there.
        size_t last_item_begin = 0;
    };
    // The last number given at one depth, and the kind of list it was given in.
    struct Count {
        bool ordered = false;
        uint32_t count = 0;
    };

    std::optional<size_t> innermost_heading() const {
        if (headings_.empty()) return std::nullopt;
        return headings_.back().entry;
    }

    // Also counts the new entry as a child of its parent, which must already be in the list.
    size_t push(OutlineEntry entry, std::optional<size_t> parent) {
        if (parent) {
            entry.parent = EntryIndex(*parent);
            ++entries_[*parent].children;
        }
        entries_.push_back(std::move(entry));
        return entries_.size() - 1;
    }

    void heading_or_paragraph(const Block& block) {
        // A heading or paragraph ends every open list, so the next item starts again from 1.
        numbering_.fill(std::nullopt);
        lists_.clear();
        if (block.heading) {
            // Closes headings of the same or a deeper level: with 1, 2 and 3 open, a new level 2
            // leaves just 1, which becomes its parent.
            while (!headings_.empty() && headings_.back().level >= block.level)
                headings_.pop_back();
        }
        const EntryKind kind = block.heading ? EntryKind(EntryKind::Heading{block.level})
                                             : EntryKind(EntryKind::Paragraph{});
        // The depth is taken before the heading itself is put on the stack, so it counts just the
        // headings around the entry.
        const size_t index = block_entry(block, kind, innermost_heading(), headings_.size());
        if (block.heading) headings_.push_back({block.level, index});
    }

    void item(const Block& block) {
        const uint8_t depth = std::clamp<uint8_t>(block.item->depth, 1, list_levels);
        const bool ordered = block.item->ordered;

        // Forgets the numbers of deeper levels, so a list nested under this item starts at 1 while
        // this level goes on counting: items at depths 1, 1, 2, 1 get 1, 2, 1, 3.
        std::fill(numbering_.begin() + depth, numbering_.end(), std::nullopt);
        auto& level = numbering_[depth - 1];
        // Changing between ordered and unordered at the same depth restarts the number as well.
        const uint32_t number = level && level->ordered == ordered ? level->count + 1 : 1;
        level = Count{ordered, number};

        // Deeper lists end here, and so does one of the same depth but the other kind. A shallower
        // one stays open and takes the new list inside it: after depths 1 and 3, an item of depth
        // 2 closes 3 and opens a list under the last item of depth 1.
        while (!lists_.empty() && lists_.back().depth > depth)
            lists_.pop_back();
        if (!lists_.empty() && lists_.back().depth == depth && lists_.back().ordered != ordered)
            lists_.pop_back();
        if (lists_.empty() || lists_.back().depth != depth) open_list(block, depth, ordered);

        const size_t list = lists_.back().list;
        const size_t index = block_entry(block, EntryKind::Item{number, depth, ordered}, list,
                                         entries_[list].depth + 1);
        // The item's choice points follow it directly.
        const bool added_alternatives = entries_.size() > index + 1;
        // After the closing above, the stack holds exactly the lists this item lies in, from the
        // outermost to its own, so each of them counts it.
        for (const OpenList& open : lists_) {
            OutlineEntry& entry = entries_[open.list];
            ++entry.kind.get<EntryKind::List>()->items;
            if (added_alternatives) entry.has_alternatives = true;
        }
        // Set after the item is pushed; nested lists and continuation lines attach to this entry.
        lists_.back().last_item = index;
        lists_.back().last_item_begin = block.begin;
    }

    void open_list(const Block& block, uint8_t depth, bool ordered) {
        std::optional<size_t> parent;
        uint32_t entry_depth = 0;
        // A nested list hangs under the last item of the list around it, not under that list
        // itself; an outermost one hangs under the innermost heading, if there is one.
        if (!lists_.empty()) {
            parent = lists_.back().last_item;
            entry_depth = entries_[*parent].depth + 1;
        } else {
            parent = innermost_heading();
            entry_depth = static_cast<uint32_t>(headings_.size());
        }
        // The list borrows its first item's text and nodes. Its marker is not null, since a block
        // gets an item kind only from a marker. The item count starts at 0 and item() raises it
        // once the item exists.
        OutlineEntry list{.marker_id = block.marker->id(),
                          .kind = EntryKind::List{ordered, 0},
                          .id = prefixed_id("list-", block.marker->id()),
                          .text = node_text(content(block), configuration_),
                          .detail = {},
                          .node = content(block).front()->id(),
                          .nodes = EntryNodes(ids_of(content(block))),
                          .parent = {},
                          .depth = entry_depth,
                          .children = 0,
                          .has_marker = true,
                          .named = false,
                          .open = true,
                          .has_alternatives = false};
        const size_t index = push(std::move(list), parent);
        // An item that gains a nested list starts out open; a heading as parent is open already.
        if (parent && entries_[*parent].kind.is<EntryKind::Item>()) entries_[*parent].open = true;
        // The list's own index fills last_item for the moment; item() replaces it before anything
        // reads it.
        lists_.push_back({index, index, depth, ordered, {}});
    }

    void continuation(const Block& block) {
        OpenList& list = lists_.back();
        const size_t index = list.last_item;
        {
            // The references to entries end with this scope, ahead of add_alternatives, whose
            // pushes may reallocate the list.
            OutlineEntry& item = entries_[index];
            // Reads the text anew from the item's first node to this block's end, so earlier
            // continuation lines and the breaks between them are included.
            item.text = node_text(
                Nodes(nodes_).subspan(list.last_item_begin, block.end - list.last_item_begin),
                configuration_);
            item.nodes.add_covered(block.marker->id());
            item.nodes.add_top(block.marker->id());
            for (const DocNode* node : content(block)) {
                item.nodes.add_top(node->id());
                add_covered(*node, item.nodes);
            }
            OutlineEntry& list_entry = entries_[list.list];
            // The two share a first node only while this item is the list's first; then the list
            // must show the lengthened text too.
            if (list_entry.node == item.node) {
                list_entry.text = item.text;
                list_entry.nodes = EntryNodes(item.nodes.top());
            }
        }
        // Growth of the list is the sign that the added line held choice points; every list around
        // the item is then flagged.
        const size_t before = entries_.size();
        add_alternatives(content(block), index, entries_[index].depth + 1);
        if (entries_.size() != before) {
            for (const OpenList& open : lists_)
                entries_[open.list].has_alternatives = true;
        }
    }

    size_t block_entry(const Block& block, EntryKind kind, std::optional<size_t> parent,
                       uint32_t depth) {
        // Blocks without content were dropped when cutting, so there is a first node to take the
        // id from.
        OutlineEntry entry{.marker_id = {},
                           .kind = std::move(kind),
                           .id = prefixed_id("block-", content(block).front()->id()),
                           .text = block_text(block),
                           .detail = {},
                           .node = content(block).front()->id(),
                           // Enough for a block of flat nodes, the common case, in one allocation.
                           .nodes = EntryNodes(ids_of(content(block)),
                                               (block.marker ? 1 : 0) + content(block).size()),
                           .parent = {},
                           .depth = depth,
                           .children = 0,
                           .has_marker = false,
                           .named = false,
                           .open = false,
                           .has_alternatives = false};
        // Headings start open, while paragraphs and items start closed; a list added under an item
        // opens it later.
        entry.open = entry.kind.is<EntryKind::Heading>();
        if (block.marker) {
            entry.set_marker(block.marker->id());
            entry.nodes.add_covered(block.marker->id());
        }
        for (const DocNode* node : content(block))
            add_covered(*node, entry.nodes);
        const size_t index = push(std::move(entry), parent);
        add_alternatives(content(block), index, depth + 1);
        return index;
    }

    // The choice points among the nodes and inside their seqs, not those inside other choice
    // points, in document order.
    void add_alternatives(Nodes nodes, size_t parent, uint32_t depth) {
        for (const DocNode* node : nodes)
            add_alternatives_of(*node, parent, depth);
    }

    // Stops at a choice point, whose takes are searched separately with the take as parent; nodes
    // that are neither a choice point nor a seq add nothing.
    void add_alternatives_of(const DocNode& node, size_t parent, uint32_t depth) {
        if (const auto* alt = node.get<AltNode>()) {
            alternative(*alt, parent, depth);
        } else if (const auto* seq = node.get<SeqNode>()) {
            for (const DocNode& child : seq->children)
                add_alternatives_of(child, parent, depth);
        }
    }

    void alternative(const AltNode& alt, size_t parent, uint32_t depth) {
        // With no take in use the take's text is empty. A name, even an empty one, goes into
        // `text` and moves the take's text to `detail`.
        const auto in_use = take_in_use(alt, configuration_);
        const SharedText take_text = in_use ? text_of(alt.children[*in_use]) : SharedText();
        const bool named = alt.name.has_value();
        OutlineEntry entry{.marker_id = {},
                           .kind = EntryKind::Alternative{alt.id},
                           .id = prefixed_id("variant-", alt.id),
                           .text = named ? SharedText(*alt.name) : take_text,
                           .detail = named ? take_text : SharedText(),
                           .node = alt.id,
                           .nodes = entry_nodes_of(alt.id),
                           .parent = {},
                           .depth = depth,
                           .children = 0,
                           .has_marker = false,
                           .named = named,
                           .open = false,
                           .has_alternatives = false};
        const size_t index = push(std::move(entry), parent);
        // Reached by index because the push may have moved the entries. The number of takes is set
        // at once, before they are appended.
        entries_[index].children = static_cast<uint32_t>(alt.children.size());
        for (size_t i = 0; i < alt.children.size(); ++i)
            take(alt, i, in_use == i, index, depth + 1);
    }

    void take(const AltNode& alt, size_t i, bool in_use, size_t parent, uint32_t depth) {
        const DocNode& node = alt.children[i];
        // The labels may be fewer than the takes; a label past their end and one left unset both
        // count as none.
        const std::optional<std::string>* label =
            i < alt.labels.size() && alt.labels[i] ? &alt.labels[i] : nullptr;
        const SharedText own = text_of(node);
        OutlineEntry entry{.marker_id = {},
                           .kind = EntryKind::Take{in_use, alt.id},
                           .id = prefixed_id("alternative-", node.id()),
                           .text = label ? SharedText(**label) : own,
                           .detail = label ? own : SharedText(),
                           .node = node.id(),
                           .nodes = entry_nodes_of(node.id()),
                           .parent = {},
                           .depth = depth,
                           .children = 0,
                           .has_marker = false,
                           .named = label != nullptr,
                           .open = false,
                           .has_alternatives = false};
        add_covered(node, entry.nodes);
        // Set apart from the push: the choice point counts its takes already.
        entry.parent = EntryIndex(parent);
        entries_.push_back(std::move(entry));
        // Choice points inside the take, or a take that is itself a choice point, hang under the
        // take's entry.
        add_alternatives_of(node, entries_.size() - 1, depth + 1);
    }

    // A run of blocks of one text, as a document of many tiny paragraphs is, holds it once.
    SharedText block_text(const Block& block) {
        // Compares with the preceding block's text only: for texts a, a, b, a the first two share
        // one, and the last makes its own.
        SharedText text = node_text(content(block), configuration_);
        if (text == last_block_text_) return last_block_text_;
        last_block_text_ = text;
        return text;
    }

    SharedText text_of(const DocNode& node) const {
        const DocNode* run[] = {&node};
        return node_text(run, configuration_);
    }

    static std::vector<Ulid> ids_of(Nodes nodes) {
        std::vector<Ulid> ids;
        ids.reserve(nodes.size());
        for (const DocNode* node : nodes)
            ids.push_back(node->id());
        return ids;
    }

    // A view into nodes_, which must not change once flatten has filled it.
    Nodes content(const Block& block) const {
        return Nodes(nodes_).subspan(block.begin, block.end - block.begin);
    }

    const core::AltConfiguration& configuration_;
    // The top level's nodes, nested seqs opened.
    Run nodes_;
    std::vector<OutlineEntry> entries_;
    SharedText last_block_text_;
    // Levels strictly increase from bottom to top, as a new heading first closes those at its
    // level or deeper.
    std::vector<OpenHeading> headings_;
    // Depths strictly increase from bottom to top, so the last one is the innermost list.
    std::vector<OpenList> lists_;
    // Slots deeper than the latest item's depth are empty.
    std::array<std::optional<Count>, list_levels> numbering_;
};

}  // namespace

std::vector<OutlineEntry> entries(const core::Document& document) {
    return Walker(document.configuration).walk(document.root);
}

Lookups lookups(std::span<const OutlineEntry> entries) {
    return {NodeLookup(entries), IdLookup(entries)};
}

// The lookups read the finished list, so they are filled in after the entries are in place.
EntriesWithLookups entries_with_lookups(const core::Document& document) {
    EntriesWithLookups made{entries(document), {}};
    made.lookups = lookups(made.entries);
    return made;
}

}  // namespace penloft::shared::outline
