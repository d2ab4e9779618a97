/*
 * Writes a fragment as one compact JSON object with three members: the node array, an object from
 * alt ids to take ids, and an object from node ids to their marked ranges. Each begin call is
 * closed by its end call in reverse order, and the text is taken from the writer only after the
 * outermost object is closed.
 */
#include <map>

#include "penloft/core/format/fragment.h"
#include "penloft/core/format/id_map.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/format/json_writer.h"

namespace penloft::core {

std::string fragment_to_json(const Fragment& fragment) {
    using format::JsonWriter;
    // Fragments name every node by its ULID text: an empty id map does.
    const file::IdMap ulid_texts;
    JsonWriter out(JsonWriter::Layout::Compact);
    out.begin_object();
    out.key("nodes");
    out.begin_array();
    for (const DocNode& node : fragment.nodes)
        file::write_node(out, node, ulid_texts, nullptr, nullptr);
    out.end_array();
    out.key("configuration");
    // Copied into an ordered map, so that the key order follows from the ids alone and equal
    // configurations give equal text.
    const std::map<Ulid, Ulid> ordered(fragment.configuration.begin(),
                                       fragment.configuration.end());
    out.begin_object();
    for (const auto& [alt, take] : ordered) {
        out.key(alt.to_string());
        out.string(take.to_string());
    }
    out.end_object();
    out.key("marks");
    out.begin_object();
    for (const auto& [node, ranges] : fragment.marks) {
        out.key(node.to_string());
        out.begin_array();
        for (const MarkRange& range : ranges) {
            out.begin_object();
            out.key("mark");
            out.string(style_key(range.mark));
            out.key("range");
            out.begin_object();
            out.key("start");
            out.number(range.start);
            out.key("end");
            out.number(range.end);
            out.end_object();
            out.end_object();
        }
        out.end_array();
    }
    out.end_object();
    out.end_object();
    return out.take();
}

}  // namespace penloft::core
