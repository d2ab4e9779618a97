// A test-side reader of document events: applies each change's resolved diff to a document
// value (the deep values of the roots under their names) the way a consumer would, finding the
// container by the change's path; and a text with its styles per character, fed by text deltas.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vorn/common/overloaded.h"
#include "vorn/common/value.h"
#include "vorn/state/doc/state_event.h"

namespace vorn::event_apply_test {

// What a container reference in a diff stands for until the child's own change fills it.
inline VornValue new_child_value(const VornValue& value) {
    // The placeholder must already have the child's own kind: a later change whose path ends here
    // is applied in place by apply_change, which calls list_mut, map_mut or as_string on whatever
    // it finds.
    return value.kind() == VornValue::Kind::Container
               ? default_value(value.as_container().container_type())
               : value;
}

// Rebuilds the list by walking the old one with a cursor. For [a, b, c, d], a retain of 1 followed
// by a replace that inserts x and deletes 2 moves `at` from 0 to 1 to 3 and gives [a, x, d].
inline void apply_list(std::vector<VornValue>& list, const ListDeltaRope<VornValue>& delta) {
    std::vector<VornValue> out;
    size_t at = 0;
    for (const ListDeltaItem<VornValue>& item : delta) {
        if (const auto* retain = item.as_retain()) {
            // A failed ASSERT returns from this function only, so the caller carries on. The list
            // is then unchanged, because `out` replaces it only in the last statement.
            ASSERT_LE(at + retain->len, list.size()) << debug(delta);
            out.insert(out.end(), list.begin() + static_cast<ptrdiff_t>(at),
                       list.begin() + static_cast<ptrdiff_t>(at + retain->len));
            at += retain->len;
            continue;
        }
        // An item that is not a retain is taken as a replace, which may insert, delete or do both
        // at once.
        const auto* replace = item.as_replace();
        for (const VornValue& value : replace->value)
            out.push_back(new_child_value(value));
        ASSERT_LE(at + replace->delete_, list.size()) << debug(delta);
        // Only deleted values move the cursor. Inserted ones do not, since `at` counts positions
        // in the old list.
        at += replace->delete_;
    }
    // Whatever follows the last item is kept without a retain saying so; an empty delta therefore
    // copies the whole list.
    out.insert(out.end(), list.begin() + static_cast<ptrdiff_t>(at), list.end());
    list = std::move(out);
}

// One character and the styles on it; null styles are left out.
struct StyledChar {
    char c;
    StyleMap styles;
    // Compares the character and its whole style map, which lets two styled texts be compared
    // directly as vectors.
    bool operator==(const StyledChar&) const = default;
};
using StyledText = std::vector<StyledChar>;

// Takes the map by value, so the caller's attributes stay as they are. A null means "remove this
// style", and freshly inserted text has nothing to remove; keeping the null would make equal texts
// compare unequal.
inline StyleMap without_nulls(StyleMap styles) {
    std::erase_if(styles, [](const auto& entry) { return entry.second.is_null(); });
    return styles;
}

// ASCII text only: positions count characters.
inline void apply_text(StyledText& text, const TextDeltaRope& delta) {
    // Same cursor walk as in apply_list, except that a retain can also change the styles of the
    // characters it passes over.
    StyledText out;
    size_t at = 0;
    for (const TextDeltaItem& item : delta) {
        if (const auto* retain = item.as_retain()) {
            ASSERT_LE(at + retain->len, text.size()) << debug(delta);
            for (size_t k = 0; k < retain->len; ++k) {
                StyledChar c = text[at + k];
                for (const auto& [key, value] : retain->attr.map) {
                    if (value.is_null()) {
                        // Null removes a style, another value sets or overwrites it, and keys the
                        // retain does not name stay. A character with {bold: true} retained with
                        // {bold: null, italic: true} ends up with {italic: true}.
                        c.styles.erase(key);
                    } else {
                        c.styles.insert_or_assign(key, value);
                    }
                }
                out.push_back(std::move(c));
            }
            at += retain->len;
            continue;
        }
        const auto* replace = item.as_replace();
        // Inserted characters carry just the styles of their own item; nothing is inherited from
        // the characters around them.
        for (const char c : replace->value.as_str())
            out.push_back({c, without_nulls(replace->attr.map)});
        ASSERT_LE(at + replace->delete_, text.size()) << debug(delta);
        at += replace->delete_;
    }
    out.insert(out.end(), text.begin() + static_cast<ptrdiff_t>(at), text.end());
    text = std::move(out);
}

// Drops the styles, which apply_change needs because a text inside the document value is a bare
// string.
inline std::string plain(const StyledText& text) {
    std::string out;
    for (const StyledChar& c : text)
        out.push_back(c.c);
    return out;
}

// Runs of equal styles, each ended by its styles: "abc{} de{bold: Bool(true) }".
inline std::string styled_form(const StyledText& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i].c);
        // A run goes on while the next character has an equal style map. The bounds test comes
        // first so that the last character closes its run without reading past the end.
        if (i + 1 < text.size() && text[i + 1].styles == text[i].styles) continue;
        out += "{";
        for (const auto& [key, value] : text[i].styles)
            out += key + ": " + debug(value) + " ";
        out += "} ";
    }
    return out;
}

// A text's value in the form {"insert": text, "attributes": map} per run, per character.
inline StyledText styled_from_delta(const VornValue& delta) {
    StyledText out;
    for (const VornValue& run : delta.as_list()) {
        const ValueMap& map = run.as_map();
        // Declared inside the loop so that the styles of one run do not leak into the next.
        StyleMap styles;
        // The attributes key may be absent, which means a run without styles, whereas "insert" is
        // expected in every run.
        if (auto attributes = map.find(std::string("attributes")); attributes != map.end()) {
            for (const auto& [key, value] : attributes->second.as_map())
                styles.insert_or_assign(key, value);
        }
        for (const char c : map.at(std::string("insert")).as_string())
            out.push_back({c, without_nulls(styles)});
    }
    return out;
}

// A tree value (nested node maps, as the tree state gives them) taken apart by node, so that
// the items of a tree diff can be applied one by one and the value put together again.
class TreeModel {
public:
    // Reads the top-level list first; nullopt stands for the root as parent here and throughout
    // the class.
    explicit TreeModel(const VornValue& value) { read(value, std::nullopt); }

    // Items must be applied in the order of the diff, since each index refers to the sibling lists
    // as the items before it left them.
    void apply(const TreeDiffItem& item) {
        const std::string id = to_string(item.target);
        std::visit(Overloaded{
                       [&](const TreeDiffAction::Create& create) {
                           EXPECT_FALSE(nodes_.contains(id)) << "created twice: " << id;
                           place(id, create.parent, create.index, create.position);
                           // The attributes begin as an empty map and are filled by the change of
                           // the node's own map, which locate reaches through meta_of.
                           nodes_[id].meta = VornValue::from_map({});
                       },
                       [&](const TreeDiffAction::Move& move) {
                           // The node leaves its old place before the new index is used, which
                           // matters under the same parent. Moving a from 0 to 2 in [a, b, c]
                           // first leaves [b, c], and inserting at 2 gives [b, c, a]. Its subtree
                           // follows without extra work, as children are stored under the node's
                           // id.
                           take(id, move.old_parent, move.old_index);
                           place(id, move.parent, move.index, move.position);
                       },
                       [&](const TreeDiffAction::Delete& del) {
                           // Unlinking from the siblings comes first and checks the old index;
                           // drop then clears the node and everything below it.
                           take(id, del.old_parent, del.old_index);
                           drop(id);
                       },
                   },
                   item.action.variant());
    }

    VornValue value() const { return write(std::nullopt); }

    // The attribute map of a live node, or nullptr.
    static VornValue* meta_of(VornValue& tree, const std::string& id) {
        // Depth-first search through the nested child lists, so the id alone is enough and no
        // ancestors are needed. The pointer returned points into `tree` and holds only until the
        // value around it is replaced.
        for (VornValue& node : tree.list_mut()) {
            ValueMap& map = node.map_mut();
            if (map.at(std::string("id")).as_string() == id) return &map.at(std::string("meta"));
            if (VornValue* found = meta_of(map.at(std::string("children")), id)) return found;
        }
        return nullptr;
    }

private:
    using Parent = std::optional<std::string>;
    struct Node {
        Parent parent;
        // The fractional index as hexadecimal text, in the form key_text produces.
        std::string position;
        VornValue meta;
    };

    // Anything that is not a node has to be the root. Another kind is reported and then treated as
    // the root; EXPECT is used because ASSERT cannot be used in a function that returns a value.
    static Parent parent_of(const TreeParent& parent) {
        if (const auto node = parent.as_node()) return to_string(*node);
        EXPECT_EQ(parent.kind(), TreeParent::Kind::Root);
        return std::nullopt;
    }
    // Two uppercase digits per byte, leading zero included, so the bytes 0x80 and 0x0A give
    // "800A". The read method takes "fractional_index" as it stands, so both ways of filling a
    // position must yield the same form.
    static std::string key_text(const FractionalIndex& key) {
        std::string text;
        for (const uint8_t byte : key.as_bytes())
            text += fmt::format("{:02X}", byte);
        return text;
    }

    void read(const VornValue& list, const Parent& parent) {
        for (const VornValue& node : list.as_list()) {
            const ValueMap& map = node.as_map();
            const std::string id(map.at(std::string("id")).as_string());
            nodes_[id] = {parent, std::string(map.at(std::string("fractional_index")).as_string()),
                          map.at(std::string("meta"))};
            // Appending in list order makes the place in this vector the sibling index, which is
            // why the "index" field of the value is not read.
            children_[parent].push_back(id);
            read(map.at(std::string("children")), id);
        }
    }
    VornValue write(const Parent& parent) const {
        std::vector<VornValue> out;
        auto kids = children_.find(parent);
        // A leaf may have no entry in children_ and still needs an empty list as its "children".
        // Using find also keeps this method const, which operator[] would not allow.
        if (kids == children_.end()) return VornValue::from_list({});
        for (size_t i = 0; i < kids->second.size(); ++i) {
            const std::string& id = kids->second[i];
            const Node& node = nodes_.at(id);
            ValueMap map;
            map.emplace("id", VornValue::from_str(id));
            map.emplace("parent", parent ? VornValue::from_str(*parent) : VornValue::null());
            map.emplace("meta", node.meta);
            // Derived from the current place among the siblings, so nodes shifted by an insertion
            // or removal are renumbered without any bookkeeping.
            map.emplace("index", VornValue::from_i64(static_cast<int64_t>(i)));
            map.emplace("fractional_index", VornValue::from_str(node.position));
            map.emplace("children", write(id));
            out.push_back(VornValue::from_map(std::move(map)));
        }
        return VornValue::from_list(std::move(out));
    }
    void place(const std::string& id, const TreeParent& to, size_t index,
               const FractionalIndex& position) {
        const Parent parent = parent_of(to);
        // Creates an empty sibling list when the parent gets its first child.
        std::vector<std::string>& kids = children_[parent];
        // An index equal to the size is allowed and appends.
        ASSERT_LE(index, kids.size()) << id;
        kids.insert(kids.begin() + static_cast<ptrdiff_t>(index), id);
        // Creates the record for a new node but finds the existing one on a move, so the
        // attributes of a moved node survive.
        Node& node = nodes_[id];
        node.parent = parent;
        node.position = key_text(position);
    }
    // Removes only the entry among the siblings; the node's record and its own children stay, as a
    // move still needs them.
    void take(const std::string& id, const TreeParent& from, size_t index) {
        std::vector<std::string>& kids = children_[parent_of(from)];
        ASSERT_LT(index, kids.size()) << id;
        // Confirms that the diff and the model agree on who stands at the old index, so that a
        // wrong index fails here instead of removing a sibling.
        ASSERT_EQ(kids[index], id);
        kids.erase(kids.begin() + static_cast<ptrdiff_t>(index));
    }
    void drop(const std::string& id) {
        nodes_.erase(id);
        auto kids = children_.find(id);
        if (kids == children_.end()) return;
        // The ids are moved out before the entry is erased, because the recursive calls erase from
        // the same map and take references to these strings.
        const std::vector<std::string> gone = std::move(kids->second);
        children_.erase(kids);
        for (const std::string& child : gone)
            drop(child);
    }

    // Records by the text form of the node id, the same text the "id" field holds.
    std::map<std::string, Node> nodes_;
    // Ordered child ids per parent, with the top-level nodes under nullopt. An entry may remain as
    // an empty vector after its last child is taken.
    std::map<Parent, std::vector<std::string>> children_;
};

// The value the change's path leads to in `doc`, or nullptr when a step is missing.
inline VornValue* locate(VornValue& doc, const std::vector<PathStep>& path) {
    // An empty path leads to the document value itself.
    VornValue* at = &doc;
    for (const PathStep& step : path) {
        if (const InternalString* key = step.key.as_map_key()) {
            if (at->kind() != VornValue::Kind::Map) return nullptr;
            auto found = at->map_mut().find(std::string(key->str()));
            if (found == at->map_mut().end()) return nullptr;
            at = &found->second;
        } else if (const auto index = step.key.as_seq_index()) {
            // The kind and the bound are checked before indexing, so a path that runs past the
            // list gives nullptr.
            if (at->kind() != VornValue::Kind::List || *index >= at->as_list().size())
                return nullptr;
            at = &at->list_mut()[*index];
        } else {
            if (at->kind() != VornValue::Kind::List) return nullptr;
            // A tree step ends at the node's attribute map rather than at the node, so a following
            // key step looks among the attributes.
            at = TreeModel::meta_of(*at, to_string(*step.key.as_tree_node()));
            if (!at) return nullptr;
        }
    }
    return at;
}

// Applies the change's diff where its path leads.
inline void apply_change(VornValue& doc, const ContainerChange& change) {
    // Changes to a parent must be applied before those to its new children, since the parent's
    // diff puts in the placeholder that the child's path leads to.
    VornValue* value = locate(doc, change.path);
    ASSERT_NE(value, nullptr) << "no value at the path of " << debug(change.container);
    std::visit(
        Overloaded{
            [&](const ListDeltaRope<VornValue>& delta) { apply_list(value->list_mut(), delta); },
            [&](const TextDeltaRope& delta) {
                StyledText text;
                // The deep value holds no styles, so the text starts bare and the ones the delta
                // adds are thrown away by plain.
                for (const char c : value->as_string())
                    text.push_back({c, {}});
                apply_text(text, delta);
                *value = VornValue::from_str(plain(text));
            },
            [&](const ResolvedMapDelta& delta) {
                ValueMap& map = value->map_mut();
                for (const auto& [key, entry] : delta.updated) {
                    // An entry without a value is a deletion; erasing a key that is not there does
                    // nothing.
                    if (entry.value) {
                        map.insert_or_assign(std::string(key.str()), new_child_value(*entry.value));
                    } else {
                        map.erase(std::string(key.str()));
                    }
                }
            },
            [&](const TreeDiff& diff) {
                // The tree is taken apart once, all items are applied to that one model, and the
                // nested value is rebuilt only at the end.
                TreeModel tree(*value);
                for (const TreeDiffItem& item : diff.diff)
                    tree.apply(item);
                *value = tree.value();
            },
            [&](const CounterDiff& diff) {
                *value = VornValue::from_double(value->as_double() + diff.amount.value());
            },
            [&](const UnknownDiff&) { ADD_FAILURE() << "an unknown container"; },
        },
        change.diff);
}

}  // namespace vorn::event_apply_test
