// WireNode: one node of a JSON document file or a fragment as read, ids still their texts,
// and its reader. Texts of the file carry their comment ranges and marks; a fragment's texts
// have neither. A section's level is read into 1..6 and an item's depth into 1..9.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "penloft/core/format/json_value.h"
#include "penloft/core/format/record_reader.h"
#include "penloft/core/model/marker_kind.h"
#include "penloft/core/model/marks.h"

namespace penloft::core::format {

struct WireRange {
    std::string id;
    uint64_t start = 0;
    uint64_t end = 0;
};

struct WireMark {
    Mark mark = Mark::Emphasis;
    uint64_t start = 0;
    uint64_t end = 0;
};

struct WireNode;

struct WireText {
    std::string id;
    std::string content;
    std::vector<WireRange> comments;
    std::vector<WireMark> marks;
};

struct WireMarker {
    std::string id;
    MarkerKind kind;
};

struct WireSeq {
    std::string id;
    std::vector<WireNode> children;
};

struct WireAlt {
    std::string id;
    std::vector<WireNode> children;
    std::vector<std::optional<std::string>> labels;
    std::optional<std::string> name;
};

struct WireNode {
    std::variant<WireText, WireMarker, WireSeq, WireAlt> value;
};

enum class NodeForm : uint8_t { File, Fragment };

// One node and the tree below it. The tag "type" may stand anywhere in the node's object, and
// inside "children" also as its position 0..3.
Read<WireNode> read_node(const JsonValue& value, NodeForm form);

// A mark's name: its text, or an object with that single key and a null or empty value.
Read<Mark> read_mark_name(const JsonValue& value);

}  // namespace penloft::core::format
