#include "vorn/fractional_index/fractional_index.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/fractional_index/spread.h"

namespace vorn {

namespace {

constexpr uint8_t kTerminator = FractionalIndex::kTerminator;

// Appends raw bytes that, terminated, sort before `b`. The scan stops at the first byte that
// leaves room below it; a string of zero bytes alone leaves none, and `out` is left as it was.
bool append_before(Bytes& out, ByteSpan b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] > kTerminator) {
            out.insert(out.end(), b.begin(), b.begin() + i);
            return true;
        }
        if (b[i] != 0) {
            out.insert(out.end(), b.begin(), b.begin() + i + 1);
            --out.back();
            return true;
        }
    }
    return false;
}

// Appends raw bytes that, terminated, sort after `b`.
void append_after(Bytes& out, ByteSpan b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] < kTerminator) {
            out.insert(out.end(), b.begin(), b.begin() + i);
            return;
        }
        if (b[i] != 255) {
            out.insert(out.end(), b.begin(), b.begin() + i + 1);
            ++out.back();
            return;
        }
    }
    // Only 255s (or nothing): the string itself, terminated, extends it and so sorts after it.
    out.insert(out.end(), b.begin(), b.end());
}

}  // namespace

FractionalIndex::FractionalIndex() {
    // Made once, by whichever thread asks first; the others wait for it and share it. Its
    // first holder is never released, so that it outlives every key, static ones too.
    static Cell* const shared = [] {
        FractionalIndex made = in_new_cell(std::array{kTerminator});
        return made.cell_.keep_forever();
    }();
    cell_ = SharedCell<Cell>::holding(shared);
}

FractionalIndex FractionalIndex::in_new_cell(ByteSpan bytes) {
    if (bytes.size() > UINT32_MAX) fatal("a position key is longer than 4 GiB");
    auto cell = SharedCell<Cell>::made(bytes.size(), static_cast<uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(cell.get() + 1));
    return FractionalIndex(std::move(cell));
}

std::optional<Bytes> FractionalIndex::new_before(ByteSpan upper, size_t room) {
    Bytes out;
    out.reserve(upper.size() + room);
    if (!append_before(out, upper)) return std::nullopt;
    return out;
}

Bytes FractionalIndex::new_after(ByteSpan lower, size_t room) {
    Bytes out;
    out.reserve(lower.size() + room);
    append_after(out, lower);
    return out;
}

std::optional<Bytes> FractionalIndex::new_between(ByteSpan lower, ByteSpan upper, size_t room) {
    const size_t m = std::min(lower.size(), upper.size());
    Bytes out;
    out.reserve(std::max(lower.size(), upper.size()) + room);

    // Equal lengths compare every byte: jittered keys of one length may differ in the last
    // alone. Otherwise the shorter string's last byte is weighed below, with the longer's rest.
    const size_t compared = lower.size() == upper.size() ? m : (m == 0 ? 0 : m - 1);
    for (size_t i = 0; i < compared; ++i) {
        if (lower[i] == upper[i]) continue;
        if (lower[i] > upper[i]) return std::nullopt;
        const int gap = upper[i] - lower[i];
        out.assign(lower.begin(), lower.begin() + i + 1);
        if (gap > 1) {
            out.back() = uint8_t(lower[i] + gap / 2);
        } else {
            append_after(out, lower.subspan(i + 1));
        }
        return out;
    }
    if (lower.size() == upper.size()) return std::nullopt;

    if (upper.size() < lower.size()) {
        // Upper ends inside lower: only a smaller byte of lower at upper's last place leaves room.
        if (m == 0 || lower[m - 1] >= upper[m - 1]) return std::nullopt;
        out.assign(lower.begin(), lower.begin() + m);
        append_after(out, lower.subspan(m));
        return out;
    }

    // Lower ends inside upper.
    const bool is_prefix = m == 0 || lower[m - 1] == upper[m - 1];
    if (!is_prefix && lower[m - 1] > upper[m - 1]) return std::nullopt;
    if (is_prefix || upper[m - 1] >= kTerminator) {
        out.assign(upper.begin(), upper.begin() + m);
        if (append_before(out, upper.subspan(m))) return out;
        // Upper's rest is zero bytes alone (a jitter tail), so nothing fits under upper's own
        // prefix; when that prefix is lower, nothing fits at all.
        if (is_prefix) return std::nullopt;
    }
    // Lower's last byte is the smaller one, so lower itself, terminated, sorts between.
    out.assign(lower.begin(), lower.end());
    return out;
}

FractionalIndex FractionalIndex::from_bytes(Bytes raw) {
    raw.push_back(kTerminator);
    return in_new_cell(raw);
}

FractionalIndex FractionalIndex::from_key_bytes(Bytes key) {
    return in_new_cell(key);
}

std::optional<FractionalIndex> FractionalIndex::make(const std::optional<FractionalIndex>& lower,
                                                     const std::optional<FractionalIndex>& upper) {
    if (lower && upper) {
        auto raw = new_between(lower->as_bytes(), upper->as_bytes());
        if (!raw) return std::nullopt;
        return from_bytes(std::move(*raw));
    }
    if (lower) return from_bytes(new_after(lower->as_bytes()));
    if (upper) {
        auto raw = new_before(upper->as_bytes());
        if (!raw) return std::nullopt;
        return from_bytes(std::move(*raw));
    }
    return FractionalIndex();
}

std::optional<std::vector<FractionalIndex>> FractionalIndex::generate_n_evenly(
    const std::optional<FractionalIndex>& lower, const std::optional<FractionalIndex>& upper,
    size_t n) {
    std::vector<FractionalIndex> out;
    if (n == 0) return out;
    if (lower && upper && *lower >= *upper) return std::nullopt;
    out.reserve(n);
    auto middle = [](const std::optional<FractionalIndex>& l,
                     const std::optional<FractionalIndex>& u) { return make(l, u); };
    if (!detail::spread_keys(lower, upper, n, middle, out)) return std::nullopt;
    return out;
}

void debug_fmt(DebugOut& out, const FractionalIndex& key) {
    DebugTuple(out, "FractionalIndex").field(key.as_bytes()).finish();
}

std::string to_string(const FractionalIndex& key) {
    std::string text;
    text.reserve(key.size() * 2);
    for (const uint8_t byte : key.as_bytes())
        fmt::format_to(std::back_inserter(text), "{:02X}", byte);
    return text;
}

}  // namespace vorn
