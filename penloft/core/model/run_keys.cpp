#include "penloft/core/model/run_keys.h"

#include <algorithm>
#include <limits>

namespace penloft::core {

namespace {

constexpr uint8_t terminator = vorn::FractionalIndex::kTerminator;
constexpr uint8_t tag_mark = terminator + 1;
// The mark, the peer id, the place in the run, the terminator.
constexpr size_t tag_size = 1 + 8 + 2 + 1;
// A key nested in the writer's last run grows by a tag; a writer moving block after block
// below its last would otherwise grow every key of the document without end.
constexpr size_t longest_key = 64;

vorn::Bytes writer_tag(vorn::PeerID writer) {
    vorn::Bytes tag{tag_mark};
    for (int shift = 56; shift >= 0; shift -= 8)
        tag.push_back(static_cast<uint8_t>(writer >> shift));
    return tag;
}

// Whether the key is one of the writer's own run keys.
bool tagged_by(vorn::ByteSpan key, const vorn::Bytes& tag) {
    if (key.size() < tag_size || key.back() != terminator) return false;
    const auto at = key.end() - static_cast<std::ptrdiff_t>(tag_size);
    return std::equal(tag.begin(), tag.end(), at);
}

}  // namespace

// Each key is a prefix, the writer's tag (a mark above the terminator and the peer id in 8
// bytes), the node's place in the run in 2, then the terminator. The prefix is the raw bytes of
// the key the tree would make there, so that the run lands where a single node would; after a
// node of the writer's own run, that node's raw bytes, so that a move that puts a node right
// after one it just moved stays inside its range.
std::optional<std::vector<vorn::FractionalIndex>> writer_run_keys(
    const std::optional<vorn::FractionalIndex>& lower,
    const std::optional<vorn::FractionalIndex>& upper, vorn::PeerID writer, size_t count) {
    if (count == 0 || count >= std::numeric_limits<uint16_t>::max()) return std::nullopt;
    const vorn::Bytes tag = writer_tag(writer);
    vorn::Bytes prefix;
    if (lower && tagged_by(lower->as_bytes(), tag)) {
        prefix.assign(lower->as_bytes().begin(), lower->as_bytes().end() - 1);
    } else {
        const auto made = vorn::FractionalIndex::make(lower, upper);
        if (!made || made->as_bytes().empty()) return std::nullopt;
        prefix.assign(made->as_bytes().begin(), made->as_bytes().end() - 1);
    }
    prefix.insert(prefix.end(), tag.begin(), tag.end());
    if (prefix.size() + 2 > longest_key) return std::nullopt;
    std::vector<vorn::FractionalIndex> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        vorn::Bytes raw = prefix;
        const size_t place = i + 1;
        raw.push_back(static_cast<uint8_t>(place >> 8));
        raw.push_back(static_cast<uint8_t>(place));
        keys.push_back(vorn::FractionalIndex::from_bytes(std::move(raw)));
    }
    if ((lower && !(*lower < keys.front())) || (upper && !(keys.back() < *upper))) return std::nullopt;
    return keys;
}

}  // namespace penloft::core
