// The takes of a choice point: choosing the one in use, naming and labelling, adding a copy,
// and collapsing the choice point into its take in use. Each commits once.
#include "penloft/core/model/attributes.h"
#include "penloft/core/model/forks.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

using vorn::TreeParent;
using vorn::VornValue;

// The id is stored as given, with no check that it names a child of the alt. chosen_take does that
// check when it reads "active", so an id that matches no child leaves the first take in use.
Result<void> Peer::set_active_take(const Ulid& alt, const Ulid& take) {
    return edit([&]() -> Result<void> {
        const vorn::TreeID node = TRY(alt_by_ulid(alt));
        const vorn::MapHandler meta = TRY(tree().meta_map(node));
        TRY(meta.insert("active", VornValue::from_str(take.to_string())));
        return {};
    });
}

Result<void> Peer::name_alt(const Ulid& alt, const std::optional<std::string>& name) {
    return edit([&]() -> Result<void> {
        const vorn::TreeID node = TRY(alt_by_ulid(alt));
        return set_optional_string_attribute(TRY(tree().meta_map(node)), "name", name);
    });
}

Result<void> Peer::label_take(const Ulid& alt, const Ulid& take,
                              const std::optional<std::string>& label) {
    return edit([&]() -> Result<void> {
        const vorn::TreeHandler nodes = tree();
        const vorn::TreeID alt_node = TRY(alt_by_ulid(alt));
        const vorn::TreeID take_node = TRY(find_node(take));
        // find_node looks the take up by its id alone, so the parent is compared before anything
        // is written: a take of another alt, or a node deeper inside this one, gives
        // NotAnAlternative and gets no label.
        if (nodes.parent_of(take_node) != TreeParent::node(alt_node)) {
            return std::unexpected(Error::NotAnAlternative{alt, take});
        }
        return set_optional_string_attribute(TRY(nodes.meta_map(take_node)), "label", label);
    });
}

// The take in use when "active" names one of the alt's children, else the first; none for an
// alt without children.
Result<std::optional<vorn::TreeID>> Peer::chosen_take(vorn::TreeID alt) {
    const vorn::TreeHandler nodes = tree();
    const auto children = nodes.children(TreeParent::node(alt));
    // Having no takes is an empty success here, not an error; add_take and collapse_alt turn it
    // into EmptyAlt.
    if (!children || children->empty()) return std::optional<vorn::TreeID>();
    const vorn::MapHandler meta = TRY(nodes.meta_map(alt));
    if (const auto active = read_string_attribute(meta, "active")) {
        if (const auto id = Ulid::parse(*active)) {
            const auto node = node_by_ulid(*id);
            // A node that "active" names may exist yet lie elsewhere in the tree, so only a direct
            // child counts.
            if (node && std::find(children->begin(), children->end(), *node) != children->end()) {
                return node;
            }
        }
    }
    return std::optional(children->front());
}

// Copies the take in use, not the last one, and makes the copy the take in use; the source stays
// where it is.
Result<Ulid> Peer::add_take(const Ulid& alt) {
    return edit([&]() -> Result<Ulid> {
        const vorn::TreeHandler nodes = tree();
        const vorn::TreeID node = TRY(alt_by_ulid(alt));
        const auto source = TRY(chosen_take(node));
        if (!source) return std::unexpected(Error::EmptyAlt{alt});
        // Counted before the copy exists, so it is the index just past the last take: with takes
        // at 0, 1 and 2, the copy goes in at 3.
        const size_t count = nodes.children_num(TreeParent::node(node)).value_or(0);
        const Ulid copy = TRY(copy_subtree(nodes, *source, TreeParent::node(node), count, true));
        const vorn::MapHandler meta = TRY(nodes.meta_map(node));
        TRY(meta.insert("active", VornValue::from_str(copy.to_string())));
        return copy;
    });
}

Result<void> Peer::collapse_alt(const Ulid& alt) {
    return edit([&]() -> Result<void> {
        const vorn::TreeID node = TRY(alt_by_ulid(alt));
        // Picked by the same rule as for reading, so an alt whose "active" names no child
        // collapses into its first take.
        const auto kept = TRY(chosen_take(node));
        if (!kept) return std::unexpected(Error::EmptyAlt{alt});
        return replace_alt_by_take(tree(), *kept, node);
    });
}

}  // namespace penloft::core
