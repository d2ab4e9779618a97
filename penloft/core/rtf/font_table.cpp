#include "penloft/core/rtf/font_table.h"

#include <optional>
#include <string>

#include "penloft/core/rtf/tokens.h"

namespace penloft::core::rtf {

SymbolFonts read_symbol_fonts(std::string_view bytes) {
    SymbolFonts fonts;
    Tokenizer tokens(bytes);
    size_t depth = 0;
    // The depth of the table's group, once it opened.
    std::optional<size_t> table;
    std::optional<int64_t> number;
    std::string name;
    const auto end_entry = [&] {
        if (number)
            if (const auto font = import::symbol_font(name)) fonts[*number] = *font;
        number.reset();
        name.clear();
    };
    for (Token t = tokens.next(); t.kind != Token::Kind::End; t = tokens.next()) {
        switch (t.kind) {
            case Token::Kind::GroupStart:
                ++depth;
                break;
            case Token::Kind::GroupEnd:
                if (table && depth == *table) {
                    end_entry();
                    return fonts;
                }
                // An entry's group, or a group inside it ("\*\panose", "\falt").
                if (table && depth == *table + 1) end_entry();
                if (depth > 0) --depth;
                break;
            case Token::Kind::Word:
                if (t.name == "fonttbl" && !table)
                    table = depth;
                else if (table && t.name == "f" && t.parameter)
                    number = *t.parameter;
                break;
            case Token::Kind::Character:
                // Entries stand in groups or one after another; a name ends at its semicolon, and
                // what a group inside an entry holds is no name.
                if (!table || depth > *table + 1) break;
                if (t.byte == ';')
                    end_entry();
                else
                    name += static_cast<char>(t.byte);
                break;
            case Token::Kind::End:
                break;
        }
    }
    return fonts;
}

}  // namespace penloft::core::rtf
