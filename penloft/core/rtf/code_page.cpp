/*
 * Turns bytes fed one at a time into characters, remembering between calls what an unfinished
 * character has so far. The constructor tries the upper bytes on an iconv converter and stores the
 * results in a table, so a single-byte page needs only a lookup afterwards. Bytes the converter
 * finds incomplete are marked as leads. feed sends code page 65001 to feed_utf8 and all others to
 * feed_single, which holds back a lead until the next byte and hands both to pair.
 */
#include "penloft/core/rtf/code_page.h"

#include <cerrno>
#include <string>

#include <iconv.h>

namespace penloft::core::rtf {

namespace {

constexpr std::array<char32_t, 32> cp1252_high = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

constexpr char32_t replacement = 0xFFFD;
constexpr int64_t utf8_page = 65001;

}  // namespace

// Stands outside the unnamed namespaces because the header declares it for CodePage's pointer.
class Converter {
public:
    explicit Converter(const std::string& from) : cd_(iconv_open("UTF-32LE", from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    // A copy would close the same iconv descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    enum class Outcome : uint8_t { Done, Incomplete, Invalid };
    // One character from all of `bytes`.
    Outcome convert(std::string in, char32_t& out) {
        // Returns the descriptor to its initial state, so that an earlier failed conversion has no
        // effect on this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in_ptr = in.data();
        size_t in_left = in.size();
        // Room for two UTF-32 units: input that yields two characters leaves out_left at 0 instead
        // of 4 and counts as Invalid.
        unsigned char buffer[8];
        char* out_ptr = reinterpret_cast<char*>(buffer);
        size_t out_left = sizeof buffer;
        const size_t done = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
        // iconv sets EINVAL when the input ends inside a multi-byte character, which is how a lone
        // lead byte shows itself.
        if (done == static_cast<size_t>(-1) && errno == EINVAL) return Outcome::Incomplete;
        if (done == static_cast<size_t>(-1) || in_left != 0 || out_left != sizeof buffer - 4)
            return Outcome::Invalid;
        // Lowest byte first, as UTF-32LE is laid out: AC 20 00 00 gives 0x20AC.
        out = buffer[0] | buffer[1] << 8 | buffer[2] << 16 | static_cast<char32_t>(buffer[3]) << 24;
        return Outcome::Done;
    }

private:
    iconv_t cd_;
};

namespace {

std::string converter_name(int64_t number) {
    if (number == 10000) return "MACINTOSH";
    return "CP" + std::to_string(number);
}

}  // namespace

char32_t windows_1252(uint8_t byte) {
    // Byte 0x85 reads entry 5, which is U+2026.
    return byte >= 0x80 && byte <= 0x9F ? cp1252_high[byte - 0x80] : char32_t{byte};
}

CodePage::CodePage(int64_t number) : number_(number) {
    // Filled before the early returns below, so a page without a converter still has a usable
    // table.
    for (size_t b = 0; b < table_.size(); ++b)
        table_[b] = number == 1252 ? windows_1252(static_cast<uint8_t>(b)) : char32_t(b);
    if (number == 1252 || number == utf8_page || number <= 0 || number > 65535) return;
    auto converter = std::make_unique<Converter>(converter_name(number));
    if (!converter->ok()) return;
    bool double_byte = false;
    for (size_t b = 0x80; b < table_.size(); ++b) {
        char32_t c = 0;
        switch (converter->convert(std::string(1, static_cast<char>(b)), c)) {
            case Converter::Outcome::Done:
                table_[b] = c;
                break;
            case Converter::Outcome::Incomplete:
                // The marker lies above every code point, so no converted character can be
                // mistaken for it.
                table_[b] = lead;
                double_byte = true;
                break;
            // Unmapped bytes keep their value, as under an unknown code page.
            case Converter::Outcome::Invalid:
                break;
        }
    }
    // pair uses converter_ without a null check. That holds because a lead in the table and a kept
    // converter come only together.
    if (double_byte) converter_ = std::move(converter);
}

// Defaulted here, where Converter is a complete type, as unique_ptr needs to delete it.
CodePage::~CodePage() = default;
CodePage::CodePage(CodePage&&) noexcept = default;
CodePage& CodePage::operator=(CodePage&&) noexcept = default;

std::u32string_view CodePage::feed(uint8_t byte) {
    if (number_ == utf8_page) return feed_utf8(byte);
    out_.clear();
    if (const std::optional<char32_t> c = feed_single(byte)) out_ += *c;
    return out_;
}

std::optional<char32_t> CodePage::feed_single(uint8_t byte) {
    if (pending_lead_) {
        const uint8_t first = *pending_lead_;
        // The lead is used up whatever follows: a pair that does not convert gives one U+FFFD for
        // both bytes.
        pending_lead_.reset();
        return pair(first, byte);
    }
    if (table_[byte] == lead) {
        pending_lead_ = byte;
        return std::nullopt;
    }
    return table_[byte];
}

std::u32string_view CodePage::feed_utf8(uint8_t byte) {
    out_.clear();
    if (utf8_left_ > 0 && (byte & 0xC0) == 0x80) {
        utf8_bits_ = utf8_bits_ << 6 | (byte & 0x3F);
        if (--utf8_left_ == 0) {
            const char32_t c = utf8_bits_;
            // The value is checked once the sequence is complete: ED A0 80 adds up to 0xD800, a
            // surrogate, and gives one U+FFFD.
            out_ += c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? c : replacement;
        }
        return out_;
    }
    // A sequence cut short gives one replacement; the byte that cut it starts anew.
    if (utf8_left_ > 0) out_ += replacement;
    utf8_left_ = 0;
    if (byte < 0x80) {
        out_ += char32_t{byte};
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        utf8_bits_ = byte & 0x1F;
        utf8_left_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8_bits_ = byte & 0x0F;
        utf8_left_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8_bits_ = byte & 0x07;
        utf8_left_ = 3;
    } else {
        // Continuation bytes with no sequence open end up here, as do C0, C1 and F5 to FF, which
        // start no valid sequence.
        out_ += replacement;
    }
    return out_;
}

char32_t CodePage::pair(uint8_t first, uint8_t second) const {
    char32_t c = 0;
    const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
    return converter_->convert(bytes, c) == Converter::Outcome::Done ? c : replacement;
}

}  // namespace penloft::core::rtf
