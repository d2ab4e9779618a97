/*
 * Turns the numbering XML into two tables, one of numbering instances and one of abstract
 * definitions, in a single forward pass. Start tags set which definition and which level the
 * reader is inside, end tags clear that, and formats and links are recorded under whatever is
 * current. Links are stored as written and not followed here.
 */
#include "penloft/core/docx/numbering.h"

#include "penloft/core/docx/run_flags.h"
#include "penloft/core/docx/styles.h"
#include "penloft/core/docx/xml_reader.h"

namespace penloft::core::docx {
namespace {

enum class Container { None, Abstract, Num };

}  // namespace

std::expected<Numbering, std::string> read_numbering(std::string_view text) {
    Numbering numbering;
    Container container = Container::None;
    std::string key;
    uint8_t level = 0;
    bool in_level = false;
    // Entries come into being only when a value is recorded for them.
    const auto entry = [&]() -> NumberingEntry& {
        // Definitions that repeat an id share one entry, where a later format for the same level
        // replaces the earlier one.
        return container == Container::Num ? numbering.nums[key] : numbering.abstracts[key];
    };
    XmlReader reader(text);
    while (const auto kind = reader.next()) {
        if (*kind == XmlReader::Kind::Text || !reader.in_main_namespace()) continue;
        const std::string_view name = reader.local_name();
        if (*kind == XmlReader::Kind::End) {
            if (name == "abstractNum" || name == "num")
                container = Container::None;
            else if (name == "lvl" || name == "lvlOverride")
                in_level = false;
            continue;
        }
        if (name == "abstractNum" || name == "num") {
            const auto id = reader.attribute(name == "num" ? "numId" : "abstractNumId");
            // A definition without an id has nothing to be filed under, so the formats and links
            // inside it are skipped.
            container = !id             ? Container::None
                        : name == "num" ? Container::Num
                                        : Container::Abstract;
            key = id.value_or("");
        } else if (name == "lvl" || name == "lvlOverride") {
            // A level that can't be read leaves the state alone: an inner lvl without ilvl keeps
            // the level of the lvlOverride around it.
            if (const auto found = attribute_level(reader, "ilvl")) {
                level = *found;
                in_level = true;
            }
        } else if (name == "numFmt") {
            if (container == Container::None || !in_level) continue;
            if (auto format = reader.attribute("val")) entry().levels[level] = std::move(*format);
        } else if ((name == "numStyleLink" && container == Container::Abstract) ||
                   (name == "abstractNumId" && container == Container::Num)) {
            entry().link = reader.attribute("val");
        }
    }
    // The loop also ends when the XML breaks off, so only this check tells a complete table from a
    // partial one.
    if (!reader.ok()) return std::unexpected(broken_xml(numbering_entry));
    return numbering;
}

}  // namespace penloft::core::docx
