/*
 * Turns each take of a choice point into a one-line entry for the popup, and tells which take is
 * in use. The take's text comes from text_of; one_line squeezes its white space and records where
 * each byte went, and entry_of then cuts the line and carries the mark spans over through that
 * record. Both public functions look the choice point up by id on each call and keep no state
 * between calls.
 */
#include "penloft/shared/alternatives/entries.h"

#include <algorithm>

#include "penloft/core/fatal.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/shared/alternatives/text_of.h"
#include "penloft/shared/text/utf8.h"
#include "penloft/shared/words/count.h"

namespace penloft::shared::alternatives {

namespace {

// Counted in characters, not bytes, with the ellipsis included.
constexpr uint64_t longest_line = 56;
constexpr std::string_view ellipsis = "\u2026";

struct Line {
    std::string text;
    // From every byte offset of the take's text, and its end, to one of `text`.
    std::vector<uint64_t> map;
};

// White space dropped at both ends and every other run of it made one space.
Line one_line(std::string_view text) {
    Line line;
    line.map.assign(text.size() + 1, 0);
    bool pending_space = false;
    for (size_t at = 0; at < text.size();) {
        const DecodedChar decoded = char_at(text, at);
        if (words::is_white_space(decoded.c)) {
            // Stays false while nothing has been written, which drops leading white space; a run
            // at the end sets it but no character follows to write the space. "  a \n b " becomes
            // "a b", with the map 0 0 0 1 1 1 2 3 3.
            pending_space = !line.text.empty();
            for (size_t k = 0; k < decoded.length; ++k)
                line.map[at + k] = line.text.size();
        } else {
            if (pending_space) {
                // The run's offsets already point at the space it becomes.
                line.text += ' ';
                pending_space = false;
            }
            // All bytes of a character map to its first byte in the line, so a mapped offset
            // cannot fall inside a character.
            for (size_t k = 0; k < decoded.length; ++k)
                line.map[at + k] = line.text.size();
            line.text.append(text.substr(at, decoded.length));
        }
        at += decoded.length;
    }
    line.map[text.size()] = line.text.size();
    return line;
}

AlternativeEntry entry_of(const core::DocNode& take, const core::AltNode& alt, size_t index,
                          const core::AltConfiguration& configuration, const NodeMarks& marks) {
    const DocumentText text = text_of(take, configuration, marks);
    Line line = one_line(text.text);
    uint64_t kept = line.text.size();
    if (char_count(line.text) > longest_line) {
        kept = 0;
        // Steps over 55 characters, leaving room for the ellipsis as the 56th. A line of exactly
        // 56 is not cut. The walk cannot run out of text, since the line is known to be longer.
        for (uint64_t chars = 0; chars + 1 < longest_line; ++chars)
            kept += char_at(line.text, kept).length;
        line.text.resize(kept);
        line.text += ellipsis;
    }
    auto spans = std::make_shared<std::vector<MarkSpan>>();
    for (const MarkSpan& span : text.spans) {
        if (span.start >= line.map.size() || span.end >= line.map.size())
            fatal("index out of range: a take's line maps every offset of its text");
        const uint64_t start = line.map[span.start];
        // `kept` is the line's length before the ellipsis, so a span crossing the cut ends there.
        // One wholly past the cut, or over dropped white space only, comes out empty and is left
        // out.
        const uint64_t end = std::min(line.map[span.end], kept);
        if (start < end) spans->push_back({start, end, span.mark});
    }
    AlternativeEntry entry{std::make_shared<const std::string>(std::move(line.text)),
                           std::move(spans), take.id(), nullptr};
    // The labels may be fewer than the takes, so the index is checked first.
    if (index < alt.labels.size() && alt.labels[index])
        entry.label = std::make_shared<const std::string>(*alt.labels[index]);
    return entry;
}

const core::AltNode* find_alt(const core::DocNode& root, const core::Ulid& alt) {
    const core::DocNode* node = core::find_node(root, alt);
    return node ? node->get<core::AltNode>() : nullptr;
}

}  // namespace

std::vector<AlternativeEntry> entries(const core::DocNode& root,
                                      const core::AltConfiguration& configuration,
                                      const NodeMarks& marks, const core::Ulid& alt) {
    const core::AltNode* node = find_alt(root, alt);
    if (!node) return {};
    std::vector<AlternativeEntry> out;
    out.reserve(node->children.size());
    for (size_t k = 0; k < node->children.size(); ++k)
        out.push_back(entry_of(node->children[k], *node, k, configuration, marks));
    return out;
}

std::optional<core::Ulid> active_take(const core::DocNode& root,
                                      const core::AltConfiguration& configuration,
                                      const core::Ulid& alt) {
    const core::AltNode* node = find_alt(root, alt);
    if (!node) return std::nullopt;
    if (const auto chosen = configuration.find(alt); chosen != configuration.end())
        return chosen->second;
    if (node->children.empty()) return std::nullopt;
    return node->children.front().id();
}

}  // namespace penloft::shared::alternatives
