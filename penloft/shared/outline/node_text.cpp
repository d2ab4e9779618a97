/*
 * Walks document nodes depth first, following only the take in use at a choice point, and builds a
 * short label from their text. White space is normalised while bytes are copied into a fixed
 * buffer, so no intermediate string is built. Two counts run side by side: raw characters decide
 * when to stop visiting nodes, normalised ones whether the result is cut. The cut position is
 * noted in passing, so finishing needs no second scan.
 */
#include "penloft/shared/outline/node_text.h"

#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace penloft::shared::outline {

namespace {

constexpr size_t longest = 60;
constexpr std::string_view ellipsis = "\u2026";

// Gathers text as the outline counts it and normalises it as it comes: the gathered length
// decides when to stop reading nodes, while only the first 61 normalised characters are kept,
// enough to know whether the text must be cut.
class Gatherer {
public:
    explicit Gatherer(const core::AltConfiguration& configuration)
        : configuration_(configuration) {}

    bool full() const { return gathered_ > longest; }

    // The fullness test sits between nodes, not inside one: a text node of 500 characters adds 500
    // to the raw count at once, and the next sibling is then skipped.
    void read(const core::DocNode& node) {
        if (const auto* text = node.get<core::TextNode>()) {
            append(text->text.str(), text->text.char_count());
        } else if (const auto* marker = node.get<core::MarkerNode>()) {
            // Either character is white space to append, so a marker parts the words around it:
            // "one", marker, "two" reads "one two".
            append(marker->marker.type == core::MarkerKind::Type::Break ? "\n" : " ", 1);
        } else if (const auto* seq = node.get<core::SeqNode>()) {
            for (const core::DocNode& child : seq->children) {
                if (full()) return;
                read(child);
            }
        } else if (const auto* alt = node.get<core::AltNode>()) {
            const auto take = take_in_use(*alt, configuration_);
            if (take && !full()) read(alt->children[*take]);
        }
    }

    SharedText finish() const {
        // With 60 kept characters the text is shown whole; with more, the first 59 and the
        // ellipsis make 60.
        if (kept_ > longest) return SharedText(std::string_view(out_, cut_at_), ellipsis);
        return SharedText(std::string_view(out_, length_));
    }

private:
    void append(std::string_view utf8, size_t chars) {
        gathered_ += chars;
        const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
        const auto length = static_cast<int32_t>(utf8.size());
        int32_t offset = 0;
        while (offset < length && kept_ <= longest) {
            const int32_t start = offset;
            if (bytes[offset] < 0x80) {
                // Most text is ASCII, whose White_Space is tab to carriage return and space.
                const char c = static_cast<char>(bytes[offset++]);
                if (c == ' ' || (c >= '\t' && c <= '\r')) {
                    // White space is only remembered, and written once a visible character
                    // follows. Leading space is dropped because nothing is kept yet, trailing
                    // space because nothing follows: "  a \n b " becomes "a b". The flag is a
                    // member, so a run of spaces split over two nodes still gives one.
                    space_pending_ = length_ > 0;
                } else {
                    keep_space();
                    keep(std::string_view(&c, 1));
                }
                continue;
            }
            UChar32 c;
            U8_NEXT(bytes, offset, length, c);
            // U8_NEXT gives a negative value for ill-formed bytes; they are kept as they stand and
            // count as one character.
            if (c >= 0 && u_isUWhiteSpace(c)) {
                space_pending_ = length_ > 0;
                continue;
            }
            keep_space();
            keep(utf8.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start)));
        }
    }

    void keep_space() {
        if (!space_pending_) return;
        space_pending_ = false;
        keep(" ");
    }

    void keep(std::string_view character) {
        for (const char byte : character)
            out_[length_++] = byte;
        ++kept_;
        // A byte offset, as 59 characters may take more than 59 bytes.
        if (kept_ == longest - 1) cut_at_ = length_;
    }

    const core::AltConfiguration& configuration_;
    // Room for the 61 characters that decide the cut, each at most four bytes.
    char out_[4 * (longest + 1)];
    size_t length_ = 0;
    size_t gathered_ = 0;
    size_t kept_ = 0;
    size_t cut_at_ = 0;
    bool space_pending_ = false;
};

}  // namespace

std::optional<size_t> take_in_use(const core::AltNode& alt,
                                  const core::AltConfiguration& configuration) {
    if (alt.children.empty()) return std::nullopt;
    const auto entry = configuration.find(alt.id);
    // A configured take that is no longer among the children falls through to the first take, just
    // as an unconfigured choice point does.
    if (entry != configuration.end()) {
        for (size_t i = 0; i < alt.children.size(); ++i) {
            if (alt.children[i].id() == entry->second) return i;
        }
    }
    return 0;
}

SharedText node_text(std::span<const core::DocNode* const> run,
                     const core::AltConfiguration& configuration) {
    Gatherer gatherer(configuration);
    for (const core::DocNode* node : run) {
        if (gatherer.full()) break;
        gatherer.read(*node);
    }
    return gatherer.finish();
}

}  // namespace penloft::shared::outline
