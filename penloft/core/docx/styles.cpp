/*
 * Parses the styles part into a table and answers questions about a style by walking its bases.
 * `read_styles` records only what each style states itself; nothing is inherited while parsing, so
 * a base may stand after the styles built on it. The lookups resolve inheritance later through
 * `style_chain`, except `style_name`, which reads a single entry.
 */
#include "penloft/core/docx/styles.h"

#include <algorithm>

#include "penloft/core/docx/xml_reader.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::docx {
namespace {

// Formatting in these isn't the style's own: former properties kept by tracked changes, and
// overrides for parts of a table such as its first row.
bool opens_skipped(std::string_view name) {
    return name == "pPrChange" || name == "rPrChange" || name == "tblStylePr";
}

bool is_hyperlink_name(std::string_view name) {
    // Spaces and case are ignored, so "Followed Hyperlink" and "FollowedHyperlink" compare alike.
    std::string squeezed;
    for (const char c : name)
        if (c != ' ') squeezed += c;
    squeezed = lower_ascii(squeezed);
    return squeezed == "hyperlink" || squeezed == "followedhyperlink";
}

void take_element(Style& style, const XmlReader& element, bool in_run_properties) {
    const std::string_view name = element.local_name();
    if (name == "name")
        style.name = element.attribute("val");
    else if (name == "basedOn")
        style.based_on = element.attribute("val");
    else if (name == "numId")
        style.numbering_id = element.attribute("val");
    else if (name == "ilvl")
        style.level = attribute_level(element, "val");
    else if (in_run_properties)
        run_property(style.run_flags, element);
}

}  // namespace

std::string broken_xml(std::string_view entry) {
    return "the XML in " + std::string(entry) + " is broken";
}

std::expected<StyleTable, std::string> read_styles(std::string_view text) {
    StyleTable styles;
    std::optional<std::pair<std::string, Style>> current;
    int skip_depth = 0;
    bool in_run_properties = false;
    XmlReader reader(text);
    while (const auto kind = reader.next()) {
        if (*kind == XmlReader::Kind::Text || !reader.in_main_namespace()) continue;
        const std::string_view name = reader.local_name();
        if (*kind == XmlReader::Kind::End) {
            if (name == "style") {
                // The last style with a given id wins.
                if (current)
                    styles.insert_or_assign(std::move(current->first), std::move(current->second));
                current.reset();
                skip_depth = 0;
                in_run_properties = false;
            } else if (opens_skipped(name)) {
                // A start outside a collected style isn't counted below, yet its end arrives here,
                // hence the floor at 0.
                skip_depth = std::max(0, skip_depth - 1);
            } else if (name == "rPr" && skip_depth == 0) {
                // The `rPr` inside an `rPrChange` ends while skipping and must not close the outer
                // one.
                in_run_properties = false;
            }
            continue;
        }
        if (name == "style") {
            current.reset();
            // A self-closing style or one without an id gets no entry, and what lies inside the
            // latter is ignored.
            if (*kind == XmlReader::Kind::Start)
                if (auto id = reader.attribute("styleId")) current.emplace(std::move(*id), Style{});
            continue;
        }
        if (!current) continue;
        if (*kind == XmlReader::Kind::Start && opens_skipped(name)) ++skip_depth;
        if (skip_depth > 0) continue;
        if (name == "rPr")
            in_run_properties = *kind == XmlReader::Kind::Start;
        else
            take_element(current->second, reader, in_run_properties);
    }
    if (!reader.ok()) return std::unexpected(broken_xml(styles_entry));
    return styles;
}

// An unknown id ends the walk, and so does a style already met: A based on B based on A gives two
// entries. The pointers lead into `styles`, which has to outlive them unchanged.
std::vector<const Style*> style_chain(const StyleTable& styles, std::string_view id) {
    std::vector<const Style*> chain;
    std::optional<std::string> next(id);
    while (next && chain.size() < max_style_chain) {
        const auto found = styles.find(*next);
        if (found == styles.end()) break;
        const Style* style = &found->second;
        if (std::find(chain.begin(), chain.end(), style) != chain.end()) break;
        chain.push_back(style);
        next = style->based_on;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

RunFlags run_style_flags(const StyleTable& styles, std::string_view id) {
    const auto chain = style_chain(styles, id);
    RunFlags flags;
    // Going from the farthest base to the nearest, each style overlays the result so far: a base's
    // bold On under a derived Off ends as Off.
    for (const Style* style : chain)
        flags = overlay_flags(style->run_flags, flags);
    // Only the name of the style asked for counts, not those of its bases. The text of a link is
    // then underlined only if the run itself says so.
    if (!chain.empty() && chain.back()->name && is_hyperlink_name(*chain.back()->name))
        flags.underline = Flag::Unset;
    return flags;
}

StyleNumbering style_numbering(const StyleTable& styles, std::string_view id) {
    StyleNumbering numbering;
    // Id and level are settled separately, so a base's numbering id can go with a derived style's
    // level.
    for (const Style* style : style_chain(styles, id)) {
        if (style->numbering_id) numbering.numbering_id = style->numbering_id;
        if (style->level) numbering.level = style->level;
    }
    return numbering;
}

std::optional<std::string_view> style_name(const StyleTable& styles, std::string_view id) {
    const auto found = styles.find(std::string(id));
    if (found == styles.end() || !found->second.name) return std::nullopt;
    // A view into the table's own string, valid only as long as that entry is.
    return *found->second.name;
}

}  // namespace penloft::core::docx
