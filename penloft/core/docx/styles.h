// The styles of a DOCX package, as far as reading its text needs them: names, bases, the
// numbering a style gives and its run flags; resolved through chains of bases that may loop.
// Plain values and pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "penloft/core/docx/run_flags.h"

namespace penloft::core::docx {

// Where the package keeps this part.
inline constexpr std::string_view styles_entry = "word/styles.xml";

struct Style {
    std::optional<std::string> name;
    std::optional<std::string> based_on;
    std::optional<std::string> numbering_id;
    std::optional<uint8_t> level;
    RunFlags run_flags;
};

// By style id, exactly as written; styles of every type share it.
using StyleTable = std::unordered_map<std::string, Style>;

// The text of "word/styles.xml"; the reason "the XML in word/styles.xml is broken" when it is
// not well-formed.
std::expected<StyleTable, std::string> read_styles(std::string_view text);

// Chains stop after this many styles, the farthest bases left out: Word's run a handful deep,
// and each lookup walks its chain.
inline constexpr size_t max_style_chain = 64;
// The named style and its bases, farthest base first; each style at most once.
std::vector<const Style*> style_chain(const StyleTable& styles, std::string_view id);
// The chain's flags, the nearest setting winning; a hyperlink style's underline left unset.
RunFlags run_style_flags(const StyleTable& styles, std::string_view id);

struct StyleNumbering {
    std::optional<std::string> numbering_id;
    std::optional<uint8_t> level;
};
// Each from the nearest style of the chain that has one.
StyleNumbering style_numbering(const StyleTable& styles, std::string_view id);
// The style's own name; its bases are not asked.
std::optional<std::string_view> style_name(const StyleTable& styles, std::string_view id);

// "the XML in {entry} is broken"
std::string broken_xml(std::string_view entry);

}  // namespace penloft::core::docx
