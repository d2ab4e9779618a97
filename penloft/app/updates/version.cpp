/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from the right, first the
 * build metadata, then the pre-release, and reads the three numbers from what is left, so each
 * step sees only its own part. Ordering goes the other way, from the numbers to the pre-release to
 * the build metadata, and stops at the first difference. Both split dotted text into identifiers
 * with the same helper.
 */
#include "penloft/app/updates/version.h"

#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace penloft::app::updates {

namespace {

// Gives at least one part: empty text yields one empty part and "1..2" yields "1", "" and "2",
// which is how callers notice a missing identifier. The parts point into the text.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool identifier_chars(std::string_view text) {
    return !text.empty() &&
           text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") ==
               std::string_view::npos;
}

std::expected<uint64_t, std::string> number(std::string_view text, std::string_view name) {
    if (text.empty()) return std::unexpected(fmt::format("the {} number is missing", name));
    if (!all_digits(text)) return std::unexpected(fmt::format("the {} number is not a number", name));
    if (text.size() > 1 && text[0] == '0') {
        return std::unexpected(fmt::format("the {} number has a leading zero", name));
    }
    uint64_t value = 0;
    // Only digits get this far, so the one possible failure is a value above 64 bits, such as
    // 18446744073709551616.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
        return std::unexpected(fmt::format("the {} number is too large", name));
    }
    return value;
}

// Digit runs are compared by length and then as text, which orders them as numbers without
// converting them, so they may be longer than 64 bits can hold: 9 comes before 10. This relies on
// there being no leading zeros, which parse_version refuses in a pre-release.
std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
    const auto left = split_dots(a);
    const auto right = split_dots(b);
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const bool left_numeric = all_digits(left[i]);
        const bool right_numeric = all_digits(right[i]);
        if (left_numeric && right_numeric) {
            if (left[i].size() != right[i].size()) return left[i].size() <=> right[i].size();
            if (auto order = left[i] <=> right[i]; order != 0) return order;
        } else if (left_numeric != right_numeric) {
            // Numeric identifiers sort before alphanumeric ones.
            return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto order = left[i] <=> right[i]; order != 0) {
            return order;
        }
    }
    // The shared identifiers are all equal here, so the shorter list comes first: alpha before
    // alpha.1.
    return left.size() <=> right.size();
}

}  // namespace

std::string Version::to_string() const {
    std::string out = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre.empty()) out += "-" + pre;
    if (!build.empty()) out += "+" + build;
    return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        order != 0) {
        return order;
    }
    // An empty pre-release means a finished release, so 1.0.0-rc.1 sorts below 1.0.0; compare_pre
    // alone would order these two the other way.
    if (a.pre.empty() != b.pre.empty()) {
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (auto order = compare_pre(a.pre, b.pre); order != 0) return order;
    if (a.build.empty() != b.build.empty()) {
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return compare_pre(a.build, b.build);
}

std::expected<Version, std::string> parse_version(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("it is empty"));
    Version version;
    std::string_view core = text;
    // The plus has to be found first, because build metadata may itself hold a hyphen: in
    // 1.0.0+a-b there is no pre-release.
    if (const size_t plus = core.find('+'); plus != std::string_view::npos) {
        const std::string_view build = core.substr(plus + 1);
        for (const auto part : split_dots(build)) {
            if (!identifier_chars(part)) return std::unexpected(std::string("the build metadata is malformed"));
        }
        version.build = std::string(build);
        core = core.substr(0, plus);
    }
    if (const size_t dash = core.find('-'); dash != std::string_view::npos) {
        const std::string_view pre = core.substr(dash + 1);
        for (const auto part : split_dots(pre)) {
            if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part[0] == '0')) {
                return std::unexpected(std::string("the pre-release is malformed"));
            }
        }
        version.pre = std::string(pre);
        core = core.substr(0, dash);
    }
    const auto numbers = split_dots(core);
    if (numbers.size() > 3) return std::unexpected(std::string("it has more than three numbers"));
    static constexpr std::string_view names[] = {"major", "minor", "patch"};
    uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (size_t i = 0; i < 3; ++i) {
        // A number that is not there is passed as empty text, so 1.2 is refused with "the patch
        // number is missing".
        auto value = number(i < numbers.size() ? numbers[i] : std::string_view(), names[i]);
        if (!value) return std::unexpected(std::move(value.error()));
        *fields[i] = *value;
    }
    return version;
}

}  // namespace penloft::app::updates
