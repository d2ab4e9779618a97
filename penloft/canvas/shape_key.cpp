/*
 * Turns a text, its style runs and its two sizes into the small key that shaped text is cached
 * under. shape_key writes the runs into one byte string through Writer, then digests text and runs
 * apart with siphash13. The sizes are stored as they are, and equality and hash both read their
 * bits, so equal keys hash alike.
 */
#include "penloft/canvas/shape_key.h"

#include <bit>
#include <cstring>
#include <string>

namespace penloft::canvas {
namespace {

inline void round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

// The runs' fields in a fixed byte form: lengths first, strings with their lengths.
class Writer {
public:
    // For plain numbers: a type with padding would bring stray bytes into the digest and could
    // give equal runs different keys.
    template <class T>
    void value(const T& v) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    // The length goes first so that neighbouring strings cannot run together: "ab", "c" and "a",
    // "bc" would otherwise write the same bytes.
    void text(std::string_view s) {
        value(uint64_t(s.size()));
        out_.append(s);
    }
    void colour(const ui::Hsla& c) {
        value(c.h);
        value(c.s);
        value(c.l);
        value(c.a);
    }
    // The flag byte keeps an absent colour from lining up with the bytes of the field after it.
    void optional_colour(const std::optional<ui::Hsla>& c) {
        value(uint8_t(c.has_value()));
        if (c) colour(*c);
    }
    std::span<const uint8_t> bytes() const {
        return {reinterpret_cast<const uint8_t*>(out_.data()), out_.size()};
    }

private:
    std::string out_;
};

}  // namespace

bool operator==(const ShapeKey& a, const ShapeKey& b) {
    return a.text_digest == b.text_digest && a.runs_digest == b.runs_digest &&
           std::bit_cast<uint32_t>(a.wrap_width) == std::bit_cast<uint32_t>(b.wrap_width) &&
           std::bit_cast<uint32_t>(a.font_size) == std::bit_cast<uint32_t>(b.font_size);
}

// The width takes the upper 32 bits and the font size the lower, so equal sizes do not cancel out.
// Multiplying one digest does the same for two equal digests.
size_t ShapeKeyHash::operator()(const ShapeKey& key) const noexcept {
    return key.text_digest ^ (key.runs_digest * 0x9e3779b97f4a7c15ULL) ^
           (uint64_t(std::bit_cast<uint32_t>(key.wrap_width)) << 32) ^
           std::bit_cast<uint32_t>(key.font_size);
}

uint64_t siphash13(std::span<const uint8_t> bytes) {
    return siphash13(bytes, {});
}

uint64_t siphash13(std::span<const uint8_t> head, std::span<const uint8_t> tail) {
    uint64_t v0 = 0x736f6d6570736575ULL;
    uint64_t v1 = 0x646f72616e646f6dULL;
    uint64_t v2 = 0x6c7967656e657261ULL;
    uint64_t v3 = 0x7465646279746573ULL;
    const size_t total = head.size() + tail.size();
    // Reads across the seam: with a head of 5 bytes and a tail of 6, byte 7 is tail[2].
    const auto byte_at = [&](size_t i) { return i < head.size() ? head[i] : tail[i - head.size()]; };
    const auto absorb = [&](uint64_t m) {
        v3 ^= m;
        round(v0, v1, v2, v3);
        v0 ^= m;
    };
    const size_t whole = total / 8 * 8;
    size_t at = 0;
    for (; at + 8 <= head.size(); at += 8) {
        uint64_t m = 0;
        for (int i = 7; i >= 0; --i)
            m = (m << 8) | head[at + i];
        absorb(m);
    }
    // Starts with the word that straddles the seam, if there is one. With 5 and 6 bytes, whole is
    // 8, so one word is read here: five bytes of head and three of tail.
    for (; at < whole; at += 8) {
        uint64_t m = 0;
        for (int i = 7; i >= 0; --i)
            m = (m << 8) | byte_at(at + i);
        absorb(m);
    }
    // The last word holds the 0 to 7 bytes left over, below the low byte of the total length. A
    // total of 11 leaves three bytes, at shifts 0, 8 and 16, and puts 11 at bit 56. It is absorbed
    // even when nothing is left over.
    uint64_t last = uint64_t(total & 0xff) << 56;
    for (size_t i = 0; i < total - whole; ++i)
        last |= uint64_t(byte_at(whole + i)) << (8 * i);
    absorb(last);
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

ShapeKey shape_key(std::string_view text, float wrap_width, float font_size,
                   std::span<const ui::TextRun> runs) {
    Writer writer;
    for (const auto& run : runs) {
        writer.value(uint64_t(run.len));
        writer.text(run.font.family);
        writer.value(uint64_t(run.font.features.size()));
        for (const auto& feature : run.font.features)
            writer.text(feature);
        // A missing fallback list and an empty one both write a count of zero, so they give the
        // same key.
        const size_t fallbacks = run.font.fallbacks ? run.font.fallbacks->size() : 0;
        writer.value(uint64_t(fallbacks));
        for (size_t i = 0; i < fallbacks; ++i)
            writer.text((*run.font.fallbacks)[i]);
        writer.value(run.font.weight);
        writer.value(uint8_t(run.font.style));
        writer.colour(run.color);
        writer.optional_colour(run.background);
        writer.value(uint8_t(run.underline.has_value()));
        if (run.underline) {
            writer.value(run.underline->thickness);
            writer.optional_colour(run.underline->color);
            writer.value(uint8_t(run.underline->wavy));
        }
        writer.value(uint8_t(run.strikethrough.has_value()));
        if (run.strikethrough) {
            writer.value(run.strikethrough->thickness);
            writer.optional_colour(run.strikethrough->color);
        }
    }
    return {siphash13({reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
            siphash13(writer.bytes()), wrap_width, font_size};
}

}  // namespace penloft::canvas
