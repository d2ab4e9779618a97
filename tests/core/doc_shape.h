// A document's shape as one line, for tests whose edits make nodes with fresh ULIDs:
// seq[ "ab" para alt{*"x" "y"} ], with the take in use starred, labels as take=label, marks as
// "text"<strong 0..2>, markers by kind (section2, item1o for an ordered item at depth 1).
#pragma once

#include <ostream>
#include <string>

#include "penloft/core/model/document.h"
#include "penloft/core/model/errors.h"
#include "penloft/core/model/projection.h"

namespace penloft::core {

// Readable failures.
inline void PrintTo(const Ulid& id, std::ostream* out) { *out << id.to_string(); }
inline void PrintTo(const Error& error, std::ostream* out) { *out << error.message(); }

}  // namespace penloft::core

namespace penloft::core::test {

inline void append_shape(const Document& doc, const DocNode& node, std::string& out) {
    if (const auto* text = node.get<TextNode>()) {
        out += '"' + std::string(text->text.str()) + '"';
        for (const MarkRange& r : node_marks(doc.marks, text->id)) {
            out += '<' + std::string(style_key(r.mark)) + ' ' + std::to_string(r.start) + ".." +
                   std::to_string(r.end) + '>';
        }
        if (const auto it = doc.anchors.find(text->id); it != doc.anchors.end()) {
            for (const CommentAnchor& a : it->second) {
                out += "<comment " + std::to_string(a.start) + ".." + std::to_string(a.end) + '>';
            }
        }
    } else if (const auto* marker = node.get<MarkerNode>()) {
        const MarkerKind& m = marker->marker;
        out += m.name();
        if (m.type == MarkerKind::Type::Section) out += std::to_string(m.level);
        if (m.type == MarkerKind::Type::Item) out += std::to_string(m.depth) + (m.ordered ? "o" : "");
    } else if (const auto* seq = node.get<SeqNode>()) {
        out += "seq[";
        for (const DocNode& child : seq->children) {
            out += ' ';
            append_shape(doc, child, out);
        }
        out += " ]";
    } else if (const auto* alt = node.get<AltNode>()) {
        out += "alt{";
        const auto active = doc.configuration.find(alt->id);
        for (size_t i = 0; i < alt->children.size(); ++i) {
            if (i > 0) out += ' ';
            if (active != doc.configuration.end() && active->second == alt->children[i].id()) out += '*';
            append_shape(doc, alt->children[i], out);
            if (i < alt->labels.size() && alt->labels[i]) out += '=' + *alt->labels[i];
        }
        out += '}';
    }
}

// Every range of a projection, texts (global, then local) then markers then alts, with the
// total length last.
inline std::vector<OffsetRange> layout(const Projection& p) {
    std::vector<OffsetRange> ranges;
    for (const TextEntry& e : p.texts) {
        ranges.push_back(e.global);
        ranges.push_back(e.local);
    }
    for (const MarkerEntry& e : p.markers) ranges.push_back(e.global);
    for (const AltEntry& e : p.alts) ranges.push_back(e.global);
    ranges.push_back({p.len, p.len});
    return ranges;
}

// Everything a projection holds, ranges, nodes, paths, marker kinds, choice points and the
// starts of the top seq's children, as one line per entry.
inline std::string entries(const Projection& p) {
    const auto range = [](OffsetRange r) {
        return std::to_string(r.start) + ".." + std::to_string(r.end);
    };
    std::string out;
    for (const TextEntry& e : p.texts) {
        out += "text " + e.node.to_string() + ' ' + range(e.local) + ' ' + range(e.global) + " /";
        for (const Ulid& id : e.parents)
            out += ' ' + id.to_string();
        out += '\n';
    }
    for (const MarkerEntry& e : p.markers)
        out += "marker " + e.node.to_string() + ' ' + std::string(e.marker.name()) + ' ' +
               range(e.global) + '\n';
    for (const AltEntry& e : p.alts) {
        out += "alt " + e.alt.to_string() + " in " + (e.parent ? e.parent->to_string() : "-") +
               ' ' + range(e.global) + '\n';
    }
    out += "top " + (p.top_seq ? p.top_seq->to_string() : "-") + '\n';
    for (const TopChildStart& c : p.top_child_starts()) {
        out += "child " + p.top_child_node(c).to_string() + ' ' + std::to_string(c.text) + ' ' +
               std::to_string(c.marker) + ' ' + std::to_string(c.alt) + ' ' +
               std::to_string(c.offset) + '\n';
    }
    return out + "len " + std::to_string(p.len) + '\n';
}

inline std::string shape(const Document& doc) {
    std::string out;
    append_shape(doc, doc.root, out);
    return out;
}

}  // namespace penloft::core::test
