/*
 * Writes a version code as text, reads it back, and resolves it to one version of a document. The
 * code pairs a millisecond, which selects history steps by their ids, with a number that selects a
 * configuration of the document at such a step. code_in_name tries parse_code on ever shorter
 * pieces of a name; from_code then tries the number on the steps of that millisecond.
 */
#include "penloft/core/history/version_code.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "penloft/core/history/versions_numbering.h"

namespace penloft::core::versions {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// White space of any script at both ends, as far as the text is valid UTF-8 there.
std::string_view trim_unicode(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // ICU gives a negative value for malformed UTF-8, so trimming stops there and keeps those
        // bytes.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t before = end;
        UChar32 c;
        U8_PREV(bytes, start, before, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = before;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace

std::string Code::to_string() const {
    // Millisecond 255 with number 26 gives "0000000000ff-1a": the first part is padded to twelve
    // digits, the second is not.
    return fmt::format("{:012x}-{}", millisecond, number.get_str(16));
}

// Reads backwards from `end`, so other text may stand before the code.
std::optional<Code> parse_code(std::string_view text, size_t end) {
    if (end > text.size()) return std::nullopt;
    text = text.substr(0, end);
    size_t digits = 0;
    while (digits < text.size() && is_hex(text[text.size() - 1 - digits]))
        ++digits;
    if (digits == 0 || digits == text.size()) return std::nullopt;
    const size_t hyphen = text.size() - digits - 1;
    if (text[hyphen] != '-' || hyphen < 12) return std::nullopt;
    const size_t start = hyphen - 12;
    for (size_t i = start; i < hyphen; ++i)
        if (!is_hex(text[i])) return std::nullopt;
    // A thirteenth hex digit means the twelve are not the whole first part. "draft0000000000ff-1a"
    // is accepted because "t" is no hex digit, while "code0000000000ff-1a" is refused for its "e".
    if (start > 0 && is_hex(text[start - 1])) return std::nullopt;
    Code code;
    // Twelve checked hex digits are 48 bits, so the conversion can neither throw nor overflow.
    code.millisecond = std::stoull(std::string(text.substr(start, 12)), nullptr, 16);
    if (code.number.set_str(std::string(text.substr(hyphen + 1)), 16) != 0) return std::nullopt;
    return code;
}

std::optional<Code> code_in_name(std::string_view text) {
    text = trim_unicode(text);
    if (const size_t slash = text.find_last_of("/\\"); slash != std::string_view::npos)
        text = text.substr(slash + 1);
    size_t end = text.size();
    while (true) {
        if (auto code = parse_code(text, end)) return code;
        // The search starts left of the last cut, so the loop ends. "0000000000ff-1a.tar.gz" is
        // tried whole, then without ".gz", then without ".tar", where the code is found.
        const size_t dot = text.rfind('.', end == 0 ? 0 : end - 1);
        if (dot == std::string_view::npos || end == 0) return std::nullopt;
        end = dot;
    }
}

std::expected<CodedVersion, CodeError> from_code(const LoadedPeer& peer, const History& history,
                                                 const Code& code) {
    const std::vector<Step> steps = history.steps_at_millisecond(code.millisecond);
    if (steps.empty()) return std::unexpected(CodeError{CodeError::NoStep{}});
    // The checkouts below move a copy, so the caller's engine stays where it stands.
    auto copy = peer.fork();
    if (!copy) return std::unexpected(CodeError{CodeError::Document{copy.error()}});

    std::vector<CodedVersion> found;
    std::optional<mpz_class> fewer;
    for (const Step& step : steps) {
        if (auto checked = copy->check_out(step.version); !checked) {
            // A step whose version is gone is passed over, since another step of the same
            // millisecond may still match.
            if (checked.error().get<Error::Unreachable>()) continue;
            return std::unexpected(CodeError{CodeError::Document{checked.error()}});
        }
        const auto shaped = shape(copy->document.root);
        if (!shaped) continue;
        auto configuration = configuration_of(*shaped, code.number);
        if (!configuration) {
            // Remembered for the error, and used just when no step matches; if several steps fall
            // short, the last one's count is reported.
            if (const auto* past = configuration.error().get<VersionsError::NoSuchVersion>())
                fewer = past->count;
            continue;
        }
        found.push_back({step, std::move(*configuration)});
    }
    if (found.size() == 1) return std::move(found.front());
    if (found.size() > 1) {
        std::vector<Ulid> ids;
        for (const CodedVersion& version : found)
            ids.push_back(version.step.id);
        return std::unexpected(CodeError{CodeError::Ambiguous{std::move(ids)}});
    }
    if (fewer) return std::unexpected(CodeError{CodeError::TooLarge{*fewer}});
    return std::unexpected(CodeError{CodeError::Trimmed{}});
}

}  // namespace penloft::core::versions
