// Arbitrary bytes through every columnar decoder: the four strategies (pulled value by value
// and with take_n) and every record reader. Each input decodes or fails; a record that decodes
// writes back to bytes that decode to the same rows.
#include <cstdlib>

#include "vorn/columnar/delta_of_delta.h"
#include "vorn/columnar/records.h"

namespace {

using namespace vorn;
using namespace vorn::columnar;

// A forged run may stand for a billion values; a caller pulls only what it needs.
constexpr int kMaxPulls = 4096;

template <class Decoder>
void pull(Decoder decoder, bool strict) {
    for (int i = 0; i < kMaxPulls; ++i) {
        auto value = strict ? decoder.next() : decoder.try_next();
        if (!value || !*value) return;
    }
}

template <class Rows>
void expect_same(const Rows& first, const Rows& again) {
    if (!(first == again)) std::abort();
}

template <class T, class Error>
const T& must(const Result<T, Error>& result) {
    if (!result) std::abort();
    return *result;
}

void strategies(ByteSpan bytes, size_t n) {
    for (bool strict : {true, false}) {
        pull(RleDecoder<uint8_t>(bytes), strict);
        pull(RleDecoder<uint32_t>(bytes), strict);
        pull(RleDecoder<uint64_t>(bytes), strict);
        pull(RleDecoder<i128>(bytes), strict);
        pull(DeltaRleDecoder<uint64_t>(bytes), strict);
        pull(DeltaRleDecoder<int64_t>(bytes), strict);
        pull(DeltaRleDecoder<uint32_t>(bytes), strict);
        pull(DeltaRleDecoder<int32_t>(bytes), strict);
        pull(BoolRleDecoder(bytes), strict);
    }
    (void)RleDecoder<uint8_t>(bytes).take_n(n);
    (void)RleDecoder<uint32_t>(bytes).take_n(n);
    (void)RleDecoder<uint64_t>(bytes).take_n(n);
    (void)RleDecoder<i128>(bytes).take_n(n);
    (void)BoolRleDecoder(bytes).take_n(n);
    if (auto decoder = DeltaOfDeltaDecoder::create(bytes)) (void)decoder->take_n(n);
}

void records(ByteSpan bytes) {
    if (auto rows = decode_list_ids(bytes)) {
        expect_same(*rows, must(decode_list_ids(encode_list_ids(*rows))));
    }
    if (auto rows = decode_position_arena_rows(bytes)) {
        const Bytes again = encode_position_arena(*rows);
        expect_same(*rows, must(decode_position_arena_rows(again)));
    }
    if (auto text = decode_richtext_record(bytes)) {
        size_t starts = 0;
        for (const TextSpanRow& span : text->spans)
            starts += span.length == 0;
        // The writer requires one mark per style start; other inputs are not ours to write.
        if (starts == text->marks.size()) {
            const auto again = must(decode_richtext_record(
                encode_richtext_record(text->spans, text->keys, text->marks)));
            expect_same(text->spans, again.spans);
            expect_same(text->keys, again.keys);
            expect_same(text->marks, again.marks);
        }
    }
    if (auto rows = decode_op_record(bytes)) {
        expect_same(*rows, must(decode_op_record(encode_op_record(*rows))));
    }
    if (auto rows = decode_delete_starts(bytes)) {
        expect_same(*rows, must(decode_delete_starts(encode_delete_starts(*rows))));
    }
    if (auto tree = decode_tree_record(bytes)) {
        (void)decode_position_arena_rows(tree->positions);
        const Bytes again_bytes = encode_tree_record(tree->node_ids, tree->nodes, tree->positions);
        const auto again = must(decode_tree_record(again_bytes));
        expect_same(tree->node_ids, again.node_ids);
        expect_same(tree->nodes, again.nodes);
        if (!std::ranges::equal(tree->positions, again.positions)) std::abort();
    }
    if (auto list = decode_movable_list_record(bytes)) {
        const auto again = must(decode_movable_list_record(encode_movable_list_record(
            list->items, list->list_item_ids, list->element_ids, list->last_set_ids)));
        expect_same(list->items, again.items);
        expect_same(list->list_item_ids, again.list_item_ids);
        expect_same(list->element_ids, again.element_ids);
        expect_same(list->last_set_ids, again.last_set_ids);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteSpan bytes(data, size);
    // The first two bytes also choose how many values take_n asks for.
    const size_t n = size >= 2 ? (size_t{data[0]} << 8 | data[1]) : size;
    strategies(bytes, n);
    records(bytes);
    return 0;
}
