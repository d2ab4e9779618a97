// The fixed pieces of text that the DOCX parts are written from, and text made safe to stand
// in them. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace penloft::core::docx {

inline constexpr std::string_view xml_declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Transitional WordprocessingML.
inline constexpr std::string_view main_namespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Strict WordprocessingML: the same vocabulary under another name, read alike.
inline constexpr std::string_view strict_namespace =
    "http://purl.oclc.org/ooxml/wordprocessingml/main";

// `text` UTF-8 without tabs; characters that XML 1.0 cannot hold are left out, and &, <, >, "
// and ' written as entities.
void append_escaped(std::string& xml, std::string_view text);

}  // namespace penloft::core::docx
