/*
 * Converts a movable list state to bytes and back. The encoder walks the list once, sorting what
 * it finds into a value sequence, a peer register and four tables, and writes them after the walk.
 * Decoding takes two calls: the first yields the list value, and the second replays the item rows
 * against that value and the id tables, pushing items onto a fresh state in list order. Both
 * directions must touch the id tables in the same order, since a row carries no link to its item
 * beyond its position.
 */
#include "vorn/state/movable_list/movable_list_state_codec.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vorn/columnar/limits.h"
#include "vorn/columnar/records.h"
#include "vorn/common/fatal.h"
#include "vorn/common/value_codec.h"
#include "vorn/encoding/value_register.h"
#include "vorn/state/peer_table.h"

namespace vorn {

namespace {

using columnar::ColumnarError;

// Also handed to decode_peer_table, so peer table failures start with the same text as those built
// by fail.
constexpr std::string_view kContext = "Decode movable list state failed";

std::unexpected<VornError> fail(std::string_view cause) {
    return std::unexpected(
        VornError(VornError::DecodeError{fmt::format("{}: {}", kContext, cause)}));
}

// Joins the two parts without a separator, so a cause passed here has to bring its own ": " at the
// end.
std::unexpected<VornError> fail(std::string_view cause, const ColumnarError& error) {
    return fail(fmt::format("{}{}", cause, error.message()));
}

// What to report when an id table ends too early (missing) or its next row cannot be read
// (invalid, a prefix for the columnar error). Callers pass different texts so that one reader
// serves several tables.
struct IdTexts {
    std::string_view missing;
    std::string_view invalid;
};

Result<PeerID, VornError> peer_at(const std::vector<PeerID>& peers, uint64_t index) {
    if (index >= peers.size()) return fail("peer index out of range");
    return peers[index];
}

// counter + (lamport - counter), which must be a lamport of 0 to 2^31 - 1.
Result<Lamport, VornError> decode_lamport(int32_t counter, int32_t lamport_offset) {
    if (counter < 0) return fail("negative counter");
    int32_t lamport;
    // Counter 5 with offset 7 gives lamport 12. Counter 2147483647 with offset 1 fails here
    // instead of wrapping, while 5 with offset -6 passes here and is refused by the next test as
    // -1.
    if (__builtin_add_overflow(counter, lamport_offset, &lamport)) return fail("lamport overflow");
    if (lamport < 0) return fail("negative lamport");
    return static_cast<Lamport>(lamport);
}

template <class Rows>
Result<IdFull, VornError> read_item_id(Rows& rows, const std::vector<PeerID>& peers,
                                       const IdTexts& texts) {
    // The result has two layers: an error means the row could not be read, and an empty optional
    // means the table has ended.
    const auto row = rows.next();
    if (!row) return fail(texts.invalid, row.error());
    if (!*row) return fail(texts.missing);
    const PeerID peer = TRY(peer_at(peers, (*row)->peer_index));
    const Lamport lamport = TRY(decode_lamport((*row)->counter, (*row)->lamport_offset));
    return IdFull{peer, lamport, (*row)->counter};
}

// Takes the lamport as stored, unlike read_item_id: these rows have no counter to derive it from.
template <class Rows>
Result<IdLp, VornError> read_idlp(Rows& rows, const std::vector<PeerID>& peers,
                                  const IdTexts& texts) {
    const auto row = rows.next();
    if (!row) return fail(texts.invalid, row.error());
    if (!*row) return fail(texts.missing);
    return IdLp{(*row)->lamport, TRY(peer_at(peers, (*row)->peer_index))};
}

// A table that must have no rows left.
template <class Rows>
Result<void, VornError> expect_spent(Rows& rows, std::string_view unused,
                                     std::string_view invalid) {
    const auto row = rows.next();
    if (!row) return fail(invalid, row.error());
    if (*row) return fail(unused);
    return {};
}

}  // namespace

// For a visible A, two invisible items and a visible B, the item rows are sentinel {0}, A {2} and
// B {0}, while list_item_ids holds four rows in list order. Only A and B contribute values.
void encode_movable_list_state(const MovableListState& state, Bytes& out) {
    PeerRegister peers;
    std::vector<VornValue> values;
    values.reserve(state.len());
    // The sentinel gives invisible items at the front of the list a row to be counted on, so
    // items.back() is valid from the first step. Its flags are true because it has no element or
    // last set id; the decoder does not look at them.
    std::vector<columnar::MovableItemRow> items{{0, true, true}};
    std::vector<columnar::MovableItemIdRow> list_item_ids;
    list_item_ids.reserve(state.list_item_count());
    std::vector<columnar::MovableIdRow> element_ids;
    std::vector<columnar::MovableIdRow> last_set_ids;
    for (const MovableListItem& item : state.list()) {
        if (item.pointed_by) {
            const IdLp elem_id = item.pointed_by->idlp();
            const MovableListElement* elem = state.get_element(elem_id);
            // A visible item must point to an element the state holds; a broken link ends the
            // program rather than writing a partial record.
            if (!elem) fatal("called `Option::unwrap()` on a `None` value");
            // An element inserted at lamport 9 and later moved sits on an item with another id,
            // say lamport 12. The flag is then false and 9 goes to element_ids. The value flag
            // works the same way: it turns false once the value's id differs from the element's.
            const bool at_insert_position = item.id.idlp() == elem_id;
            const bool value_from_insert = elem->value_id == elem_id;
            items.push_back({0, at_insert_position, value_from_insert});
            values.push_back(elem->value);
            list_item_ids.push_back(
                {register_peer_index(peers, item.id.peer), item.id.counter,
                 static_cast<int32_t>(int64_t{item.id.lamport} - int64_t{item.id.counter})});
            if (!at_insert_position) {
                element_ids.push_back({register_peer_index(peers, elem_id.peer), elem_id.lamport});
            }
            if (!value_from_insert) {
                last_set_ids.push_back(
                    {register_peer_index(peers, elem->value_id.peer), elem->value_id.lamport});
            }
            continue;
        }
        // An invisible item gets no row of its own, only a count on the latest visible one, or on
        // the sentinel.
        ++items.back().invisible_after;
        list_item_ids.push_back(
            {register_peer_index(peers, item.id.peer), item.id.counter,
             static_cast<int32_t>(int64_t{item.id.lamport} - int64_t{item.id.counter})});
    }
    encode_value_seq(values, out);
    // The table can be written only after the loop, when the ids of all four kinds of row have
    // registered their peers. It still precedes the record, whose rows refer to it by index.
    encode_peer_table(peers.values(), out);
    const Bytes record =
        columnar::encode_movable_list_record(items, list_item_ids, element_ids, last_set_ids);
    out.insert(out.end(), record.begin(), record.end());
}

// The list comes back together with the unread bytes, which in the encoder's output begin with the
// state part.
Result<DecodedListValue, VornError> decode_movable_list_value(ByteSpan bytes) {
    ByteReader in(bytes);
    auto values = decode_value_seq(in);
    if (!values) return std::unexpected(VornError::DecodeError{"Decode list value failed"});
    return DecodedListValue{VornValue::from_list(std::move(*values)), in.rest()};
}

Result<MovableListState, VornError> decode_movable_list_state(ContainerIdx idx,
                                                              const VornValue& value,
                                                              ByteSpan state_part) {
    ByteReader in(state_part);
    const std::vector<PeerID> peers = TRY(decode_peer_table(in, kContext));
    auto readers = columnar::open_movable_list_record(in.rest());
    if (!readers) return fail("invalid metadata: ", ColumnarError(readers.error()));
    // Checked before as_list, because the value arrives as a separate argument and need not come
    // from decode_movable_list_value.
    if (value.kind() != VornValue::Kind::List) return fail("value is not a list");
    const std::vector<VornValue>& values = value.as_list();

    auto& items = readers->items;
    auto& list_item_ids = readers->list_item_ids;
    auto& element_ids = readers->element_ids;
    auto& last_set_ids = readers->last_set_ids;
    const IdTexts item_id_texts{"missing list item id", "invalid list item id: "};
    const IdTexts invisible_id_texts{"missing invisible list item id",
                                     "invalid invisible list item id: "};
    const IdTexts element_id_texts{"missing element id", "invalid element id: "};
    const IdTexts last_set_id_texts{"missing last set id", "invalid last set id: "};

    MovableListState state(idx);
    // A few bytes of runs can announce billions of items: no more are taken than a table may
    // hold rows.
    size_t budget = columnar::kMaxColumnValues;
    size_t next_value = 0;
    // True only until the first row has been handled. A table that ends while it is still set
    // lacks even the sentinel, which an empty list has too.
    bool sentinel = true;
    while (true) {
        const auto read = items.next();
        if (!read) return fail("invalid item: ", read.error());
        if (!*read) {
            if (sentinel) return fail("missing sentinel item");
            break;
        }
        const columnar::MovableItemRow& row = **read;
        const size_t visible = sentinel ? 0 : 1;
        // Testing visible first keeps budget - visible from wrapping below zero. With a budget of
        // 3, a visible row followed by 2 invisible items fits and leaves 0; one followed by 3 is
        // refused before any of them is built.
        if (visible > budget || row.invisible_after > budget - visible) {
            return fail("invalid item: ", ColumnarError::OverflowError{});
        }
        budget -= visible + row.invisible_after;
        if (!sentinel) {
            const IdFull id = TRY(read_item_id(list_item_ids, peers, item_id_texts));
            // Start from the ids an unmoved, never set element would have, and replace them only
            // where a flag says that a table holds another. The element id must be settled first,
            // as the value id defaults to it.
            IdLp elem_id = id.idlp();
            if (!row.item_is_element) {
                elem_id = TRY(read_idlp(element_ids, peers, element_id_texts));
                if (elem_id.lamport == std::numeric_limits<Lamport>::max()) {
                    return fail("element id out of range");
                }
            }
            IdLp value_id = elem_id;
            if (!row.element_is_last_set) {
                value_id = TRY(read_idlp(last_set_ids, peers, last_set_id_texts));
            }
            // Guards the index values[next_value++] below when there are more visible rows than
            // values.
            if (next_value == values.size()) return fail("missing list value");
            // Both lookups must come before the push, since they ask whether an earlier item
            // already took the id.
            if (state.list_item_leaf(id.idlp())) return fail("duplicate list item id");
            if (state.get_element(elem_id)) return fail("duplicate element id");
            state.push_decoded_item(id, DecodedElement{values[next_value++], elem_id, value_id});
        }
        sentinel = false;
        // These ids follow their visible item's id in the same table, so this loop has to finish
        // before the next row is read.
        for (uint64_t k = 0; k < row.invisible_after; ++k) {
            const IdFull id = TRY(read_item_id(list_item_ids, peers, invisible_id_texts));
            if (state.list_item_leaf(id.idlp())) return fail("duplicate list item id");
            state.push_decoded_item(id, std::nullopt);
        }
    }
    // Leftover ids mean that the tables disagree with the item rows, so the state is refused. The
    // first table with a leftover or unreadable row decides the error.
    TRY(expect_spent(element_ids, "unused element id", "invalid extra element id: "));
    TRY(expect_spent(list_item_ids, "unused list item id", "invalid extra list item id: "));
    TRY(expect_spent(last_set_ids, "unused last set id", "invalid extra last set id: "));
    if (next_value != values.size()) return fail("unused list value");
    return state;
}

}  // namespace vorn
