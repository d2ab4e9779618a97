/*
 * Turns list items into Word numbering in two steps that must agree. number_lists walks the blocks
 * once, gives each item an instance id and a level, and notes a restart wherever a numbered run
 * begins; numbering_part then writes the XML for those restarts. Both derive an instance's id from
 * the restart's position, so the restarts must reach numbering_part complete and in the same
 * order.
 */
#include "penloft/core/docx/write_numbering.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "penloft/core/docx/xml_text.h"
#include "penloft/core/fatal.h"

namespace penloft::core::docx {
namespace {

constexpr uint32_t bullets_num_id = 1;
constexpr std::array<std::string_view, 3> bullets = {"\u2022", "\u25E6", "\u25AA"};

// Writes nine levels, the range that number_lists clamps depths to. In an ordered list "%1."
// stands for the first level's own number. The three bullets repeat, so level 3 looks like level
// 0, and the left indent grows from 720 to 6480.
void append_abstract(std::string& xml, int id, bool ordered) {
    xml += "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) +
           "\"><w:multiLevelType w:val=\"hybridMultilevel\"/>";
    for (int i = 0; i < 9; ++i) {
        const std::string text =
            ordered ? "%" + std::to_string(i + 1) + "." : std::string(bullets[i % 3]);
        xml +=
            "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"";
        xml += ordered ? "decimal" : "bullet";
        xml += "\"/><w:lvlText w:val=\"" + text +
               "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" +
               std::to_string(720 * (i + 1)) + "\" w:hanging=\"360\"/></w:pPr></w:lvl>";
    }
    xml += "</w:abstractNum>";
}

}  // namespace

ListNumbering number_lists(const std::vector<import::Block>& blocks) {
    struct Slot {
        bool active = false;
        uint32_t num_id = 0;
        uint32_t last = 0;
    };
    std::array<Slot, 9> slots{};
    ListNumbering numbering;
    numbering.paragraphs.reserve(blocks.size());
    for (const import::Block& block : blocks) {
        if (!block.list) {
            numbering.paragraphs.emplace_back();
            continue;
        }
        numbering.has_lists = true;
        const import::ListItem& item = *block.list;
        const auto ilvl = static_cast<uint8_t>(std::clamp<int>(item.depth, 1, 9) - 1);
        if (!item.ordered) {
            numbering.paragraphs.push_back(ParagraphNumbering{bullets_num_id, ilvl});
            continue;
        }
        Slot& slot = slots[ilvl];
        // For example, numbers 1, 2, 5 at one depth give instance 2 to the first two and instance
        // 3, starting at 5, to the last. Bullets, plain blocks and items of other depths leave the
        // slot alone, so a run can go on after them.
        if (!slot.active || item.number != slot.last + 1) {
            numbering.restarts.push_back({.ilvl = ilvl, .start = item.number});
            if (numbering.restarts.size() > UINT32_MAX - 2)
                penloft::fatal("fewer runs than blocks");
            slot.num_id = static_cast<uint32_t>(numbering.restarts.size() + 1);
        }
        slot.active = true;
        slot.last = item.number;
        numbering.paragraphs.push_back(ParagraphNumbering{slot.num_id, ilvl});
    }
    return numbering;
}

std::string numbering_part(const std::vector<NumberingRestart>& restarts) {
    std::string xml(xml_declaration);
    xml += "<w:numbering xmlns:w=\"";
    xml += main_namespace;
    xml += "\">";
    // The format wants the abstract definitions ahead of the instances that refer to them.
    append_abstract(xml, 0, false);
    append_abstract(xml, 1, true);
    xml += "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    for (size_t k = 0; k < restarts.size(); ++k) {
        xml += "<w:num w:numId=\"" + std::to_string(k + 2) +
               "\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"" +
               std::to_string(restarts[k].ilvl) + "\"><w:startOverride w:val=\"" +
               std::to_string(restarts[k].start) + "\"/></w:lvlOverride></w:num>";
    }
    xml += "</w:numbering>";
    return xml;
}

}  // namespace penloft::core::docx
