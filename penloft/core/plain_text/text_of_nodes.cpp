/*
 * Walks the tree depth first, with texts and markers appending to one shared string. A sequence
 * recurses into its children in order, an alt into a single child. The first configuration error
 * ends the walk and is passed up through each level, and text_of_nodes then returns it in place of
 * the partial text.
 */
#include "penloft/core/plain_text/text_of_nodes.h"

#include <algorithm>
#include <string_view>

namespace penloft::core {

namespace {

std::string_view marker_text(const MarkerKind& marker) {
    switch (marker.type) {
        case MarkerKind::Type::Para:
        case MarkerKind::Type::Item:
            return "\n\n";
        case MarkerKind::Type::Section:
            return "---\n\n";
        case MarkerKind::Type::Break:
            return "\n";
    }
    return "\n";
}

// Appends instead of concatenating so that a long document is copied once.
std::expected<void, ConfigurationError> append_text(const DocNode& node,
                                                    const AltConfiguration& configuration,
                                                    std::string& out) {
    if (const auto* text = node.get<TextNode>()) {
        out += text->text.str();
        return {};
    }
    if (const auto* marker = node.get<MarkerNode>()) {
        out += marker_text(marker->marker);
        return {};
    }
    if (const auto* seq = node.get<SeqNode>()) {
        for (const DocNode& child : seq->children) {
            auto appended = append_text(child, configuration, out);
            if (!appended) return appended;
        }
        return {};
    }
    // The other node types have returned above, so get is dereferenced unchecked; a new node type
    // needs its own branch before this line.
    const auto& alt = *node.get<AltNode>();
    const DocNode* chosen = nullptr;
    // A configured take is binding: if the alt lacks it, that is an error even when other takes
    // exist. The first take serves only an alt with no entry.
    if (const auto entry = configuration.find(alt.id); entry != configuration.end()) {
        const auto found = std::find_if(alt.children.begin(), alt.children.end(),
                                        [&](const DocNode& c) { return c.id() == entry->second; });
        if (found == alt.children.end()) {
            return std::unexpected(ConfigurationError::InvalidConfiguration{alt.id, entry->second});
        }
        chosen = &*found;
    } else if (alt.children.empty()) {
        return std::unexpected(ConfigurationError::EmptyAlt{alt.id});
    } else {
        chosen = &alt.children.front();
    }
    // The chosen take may hold alts of its own, which are resolved under the same configuration.
    return append_text(*chosen, configuration, out);
}

}  // namespace

std::expected<std::string, ConfigurationError> text_of_nodes(
    const DocNode& node, const AltConfiguration& configuration) {
    std::string out;
    auto appended = append_text(node, configuration, out);
    if (!appended) return std::unexpected(std::move(appended).error());
    return out;
}

}  // namespace penloft::core
