/*
 * Renders values as debug text, either compact on one line or in the alternate form with one entry
 * per line. The builders for structs, tuples, lists and maps take entries already rendered to text
 * and remember whether one has been written, which decides between opening and separator; finish
 * comes last and closes the value. The remaining functions write single values: booleans, unit,
 * integers, doubles, text and bytes. The alternate and hex settings are read from the DebugOut
 * that receives the output.
 */
#include "vorn/common/debug.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace vorn {

namespace {

// Nested values in the alternate form are indented by four blanks on every line.
void write_indented(DebugOut& out, std::string_view text) {
    // "a\nb" comes out as "a", a newline, four blanks and "b". The first line gets no blanks here
    // because the caller has already placed it. Text nested twice passes through twice and so ends
    // up eight blanks deep.
    size_t start = 0;
    while (true) {
        const size_t newline = text.find('\n', start);
        out.write(
            text.substr(start, newline == std::string_view::npos ? newline : newline - start));
        if (newline == std::string_view::npos) return;
        out.write("\n    ");
        start = newline + 1;
    }
}

// An empty key means an entry without one, as tuples and lists pass. Every entry ends with a comma
// and a newline, the last included, so finish has only the bracket left to write.
void alternate_entry(DebugOut& out, std::string_view key, std::string_view rendered) {
    out.write("    ");
    if (!key.empty()) {
        write_indented(out, key);
        out.write(": ");
    }
    write_indented(out, rendered);
    out.write(",\n");
}

}  // namespace

// The opening brace waits for the first field, so a struct without fields gets no braces at all.
// Two compact fields give " { a: 1, b: 2 }".
DebugStruct& DebugStruct::entry(std::string_view name, std::string_view rendered) {
    if (out_.alternate()) {
        if (!has_fields_) out_.write(" {\n");
        alternate_entry(out_, name, rendered);
    } else {
        out_.write(has_fields_ ? ", " : " { ");
        out_.write(name).write(": ").write(rendered);
    }
    has_fields_ = true;
    return *this;
}

// In the alternate form the last entry has already ended its line, so the brace needs no blank
// before it.
void DebugStruct::finish() {
    if (has_fields_) out_.write(out_.alternate() ? "}" : " }");
}

// As with structs, the bracket comes with the first entry, and a tuple without entries gets no
// parentheses.
DebugTuple& DebugTuple::entry(std::string_view rendered) {
    if (out_.alternate()) {
        if (!has_fields_) out_.write("(\n");
        alternate_entry(out_, {}, rendered);
    } else {
        out_.write(has_fields_ ? ", " : "(");
        out_.write(rendered);
    }
    has_fields_ = true;
    return *this;
}

void DebugTuple::finish() {
    if (has_fields_) out_.write(")");
}

// Writes no opening bracket, only the line break or separator that goes between it and the
// entries.
DebugList& DebugList::entry(std::string_view rendered) {
    if (out_.alternate()) {
        if (!has_items_) out_.write("\n");
        alternate_entry(out_, {}, rendered);
    } else {
        if (has_items_) out_.write(", ");
        out_.write(rendered);
    }
    has_items_ = true;
    return *this;
}

// Written even without entries, unlike the closing of structs and tuples.
void DebugList::finish() {
    out_.write(close_);
}

// The key is rendered text too and may span several lines; the alternate form indents it like the
// value.
DebugMap& DebugMap::entry(std::string_view key, std::string_view value) {
    if (out_.alternate()) {
        if (!has_items_) out_.write("\n");
        alternate_entry(out_, key, value);
    } else {
        if (has_items_) out_.write(", ");
        out_.write(key).write(": ").write(value);
    }
    has_items_ = true;
    return *this;
}

void DebugMap::finish() {
    out_.write("}");
}

void debug_fmt(DebugOut& out, bool value) {
    out.write(value ? "true" : "false");
}

void debug_fmt(DebugOut& out, Unit) {
    out.write("()");
}

// Sign and magnitude arrive separately so that one function covers the full range of signed and
// unsigned 64-bit values. The sign character is used in decimal only; hexadecimal folds the sign
// into the bits.
void debug_integer(DebugOut& out, uint64_t magnitude, bool negative, int bits) {
    switch (out.hex()) {
        case HexDebug::None:
            out.write(fmt::format("{}{}", negative ? "-" : "", magnitude));
            return;
        case HexDebug::Lower:
        case HexDebug::Upper: {
            // Hexadecimal shows the two's-complement bits of the value's own width.
            const uint64_t mask = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
            // Unsigned subtraction wraps to two's complement: magnitude 1, negative, 8 bits wide,
            // is masked to 0xFF and printed as "ff". Width 64 has its own mask because shifting a
            // 64-bit value by 64 is undefined.
            const uint64_t v = (negative ? uint64_t(0) - magnitude : magnitude) & mask;
            out.write(out.hex() == HexDebug::Lower ? fmt::format("{:x}", v)
                                                   : fmt::format("{:X}", v));
            return;
        }
    }
}

// Shortest text that reads back as the same number, always with a fraction ("1.0"); exponent
// form when the magnitude is at least 1e16, or below 1e-4 and not zero ("1e16", "1.5e-5").
void debug_fmt(DebugOut& out, double value) {
    if (std::isnan(value)) {
        out.write("NaN");
        return;
    }
    if (std::isinf(value)) {
        out.write(value < 0 ? "-inf" : "inf");
        return;
    }
    char buf[64];
    // Without a precision, to_chars yields the shortest digits that read back exactly. They need
    // about 24 characters at most, so the buffer cannot run out and ec is not examined.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, end - buf);  // [-]d[.ddd]e±XX
    // Taken from the text rather than from a comparison with zero, so negative zero keeps its sign
    // and prints as "-0.0".
    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over along with the 'e'.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);

    std::string text = negative ? "-" : "";
    const double magnitude = std::fabs(value);
    // Zero is excluded by name because it is below 1e-4; it goes to the next branch with digit "0"
    // and exponent 0 and prints as "0.0".
    if (magnitude != 0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
        text += digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        text += fmt::format("e{}", exponent);
    } else if (exponent >= 0) {
        // 1234.5 has digits 12345 and exponent 3, so four digits go before the point. 1200 has
        // digits 12 and is padded with two zeros to "1200.0".
        const size_t int_len = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            text += digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            text += digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    } else {
        // 0.0015 has digits 15 and exponent -3, so two zeros follow the point before the digits.
        text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    out.write(text);
}

void debug_fmt(DebugOut& out, std::string_view text) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        // Made unsigned first: where char is signed, bytes from 0x80 up would be negative and pass
        // for control characters below 0x20.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\0':
                quoted += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    quoted += fmt::format("\\u{{{:x}}}", c);
                } else if (c == 0xC2 && i + 1 < text.size() &&
                           (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
                    // U+0080..U+009F, the second block of control characters.
                    quoted += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    quoted += '"';
    out.write(quoted);
}

void debug_bytes(DebugOut& out, std::span<const uint8_t> bytes) {
    std::string text = "b\"";
    for (uint8_t b : bytes) {
        switch (b) {
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '"':
                text += "\\\"";
                break;
            default:
                if (b >= 0x20 && b < 0x7F) {
                    text += static_cast<char>(b);
                } else {
                    // Padded to two digits so that a following hex digit cannot be read as part of
                    // the escape: byte 1 followed by "2" gives \x012.
                    text += fmt::format("\\x{:02x}", b);
                }
        }
    }
    text += '"';
    out.write(text);
}

}  // namespace vorn
