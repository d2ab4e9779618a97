// JsonWriter: prints JSON by hand, byte for byte as the document file and the fragment fix it:
// pretty (two spaces a level, LF, ": " after keys, "{}" and "[]" when empty) or compact, with
// RFC 8259 escapes in lower-case hex and everything else, non-ASCII included, as its UTF-8.
// The caller keeps the calls well nested. Not shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace penloft::core::format {

class JsonWriter {
public:
    enum class Layout : uint8_t { Pretty, Compact };

    explicit JsonWriter(Layout layout);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The next value is this member's.
    void key(std::string_view name);
    void string(std::string_view utf8);
    void number(uint64_t value);
    void number(int64_t value);
    void boolean(bool value);
    void null();

    std::string take() { return std::move(out_); }

private:
    void before_value();
    void close(char bracket);
    void newline();

    Layout layout_;
    std::string out_;
    // One entry per open container: whether it holds anything yet.
    std::vector<bool> filled_;
    bool after_key_ = false;
};

// `utf8` quoted, with the escapes above.
void append_json_string(std::string& out, std::string_view utf8);

}  // namespace penloft::core::format
