/*
 * Appends JSON text to one growing string. Every key and value first passes through before_value,
 * which writes the comma and line break that are due, and then adds its own text. Between calls
 * the state is a stack with one flag per open container and a mark that a key was just written.
 * The closing calls pop that stack, so each needs an opening call before it.
 */
#include "penloft/core/format/json_writer.h"

#include <fmt/format.h>

namespace penloft::core::format {

JsonWriter::JsonWriter(Layout layout) : layout_(layout) {
    out_.reserve(128);
}

void JsonWriter::newline() {
    out_ += '\n';
    out_.append(2 * filled_.size(), ' ');
}

// For a second member in compact layout, key adds the comma and sets the mark, so the value after
// the colon adds nothing: {"a":1,"b":2}.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (filled_.empty()) return;
    if (filled_.back()) out_ += ',';
    filled_.back() = true;
    if (layout_ == Layout::Pretty) newline();
}

void JsonWriter::close(char bracket) {
    const bool filled = filled_.back();
    // Popped before the line break, so that the bracket is indented one level less than the
    // container's content.
    filled_.pop_back();
    if (filled && layout_ == Layout::Pretty) newline();
    out_ += bracket;
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    filled_.push_back(false);
}

void JsonWriter::end_object() {
    close('}');
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    filled_.push_back(false);
}

void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_ += layout_ == Layout::Pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::string(std::string_view utf8) {
    before_value();
    append_json_string(out_, utf8);
}

void JsonWriter::number(uint64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
}

void JsonWriter::number(int64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void append_json_string(std::string& out, std::string_view utf8) {
    out += '"';
    for (const char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    fmt::format_to(std::back_inserter(out), "\\u{:04x}",
                                   static_cast<unsigned>(static_cast<unsigned char>(c)));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace penloft::core::format
