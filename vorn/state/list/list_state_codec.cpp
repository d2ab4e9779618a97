/*
 * Turns a list state into bytes and back, in two parts that are decoded by separate calls.
 * encode_list_state writes the values first and then the peers and ids. decode_list_value_items
 * reads the values and returns the bytes left over; decode_list_state then joins those bytes with
 * that list, element by element, so the two calls run in that order. The state part repeats no
 * values, which is why the second call needs the list from the first.
 */
#include "vorn/state/list/list_state_codec.h"

#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vorn/columnar/records.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/value_codec.h"
#include "vorn/encoding/value_register.h"
#include "vorn/state/peer_table.h"

namespace vorn {

namespace {

constexpr std::string_view kContext = "Decode list state failed";

std::unexpected<VornError> failure(std::string_view what) {
    return std::unexpected(
        VornError(VornError::DecodeError{fmt::format("{}: {}", kContext, what)}));
}

}  // namespace

void encode_list_state(const ListState& state, Bytes& out) {
    encode_value_seq(state.to_vec(), out);
    PeerRegister peers;
    std::vector<columnar::ListIdRow> rows;
    rows.reserve(state.len());
    // This walk fills both the rows and the peer register, so the peer table can be written only
    // after it, though it precedes the rows in the bytes.
    state.for_each_item([&](const ListStateItem& item) {
        const IdFull& id = item.id;
        // The offset is taken in unsigned arithmetic, which may wrap, and is then stored signed:
        // counter 10 with lamport 3 gives -7, and the decoder's 10 + -7 gives 3 again.
        rows.push_back({register_peer_index(peers, id.peer), id.counter,
                        static_cast<int32_t>(id.lamport - static_cast<uint32_t>(id.counter))});
    });
    encode_peer_table(peers.values(), out);
    const Bytes ids = columnar::encode_list_ids(rows);
    out.insert(out.end(), ids.begin(), ids.end());
}

Result<DecodedListValue, VornError> decode_list_value_items(ByteSpan bytes) {
    ByteReader in(bytes);
    auto values = decode_value_seq(in);
    if (!values) return std::unexpected(VornError::DecodeError{"Decode list value failed"});
    return DecodedListValue{VornValue::from_list(std::move(*values)), in.rest()};
}

Result<ListState, VornError> decode_list_state(const VornValue& list, ByteSpan state_part,
                                               ContainerIdx idx) {
    ByteReader in(state_part);
    const std::vector<PeerID> peers = TRY(decode_peer_table(in, kContext));
    const auto rows = columnar::decode_list_ids(in.rest());
    if (!rows) {
        return failure(
            fmt::format("invalid id table: {}", columnar::ColumnarError(rows.error()).message()));
    }
    if (list.kind() != VornValue::Kind::List) return failure("value is not a list");
    const std::vector<VornValue>& values = list.as_list();
    // Must hold before the loop below, which uses the row number to index the values.
    if (rows->size() != values.size()) return failure("id/value length mismatch");

    std::vector<ListStateItem> items;
    items.reserve(values.size());
    // Each child container has one place in the list; a second would leave the child table
    // naming only one of them.
    HashSet<ContainerID> children;
    for (size_t k = 0; k < rows->size(); ++k) {
        const columnar::ListIdRow& row = (*rows)[k];
        // The index comes from the bytes, so its range is checked before it selects a peer.
        if (row.peer_index >= peers.size()) return failure("peer index out of range");
        if (row.counter < 0) return failure("negative counter");
        int32_t lamport;
        if (__builtin_add_overflow(row.counter, row.lamport_offset, &lamport)) {
            return failure("lamport overflow");
        }
        // Counter 2 with offset -5 gives -3, refused here while the number is still signed, before
        // the cast to Lamport.
        if (lamport < 0) return failure("negative lamport");
        const VornValue& value = values[k];
        if (value.kind() == VornValue::Kind::Container &&
            !children.insert(value.as_container()).second) {
            return failure("duplicate child container");
        }
        items.push_back(
            {value, IdFull{peers[row.peer_index], static_cast<Lamport>(lamport), row.counter}});
    }
    return ListState::from_items(idx, std::move(items));
}

}  // namespace vorn
