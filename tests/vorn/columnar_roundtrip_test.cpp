// Randomised round trips of every strategy and record (fixed seed), and corruption sweeps:
// truncated and bit-flipped bytes always give an error or a value.
#include <random>

#include <gtest/gtest.h>

#include "tests/vorn/columnar_test_support.h"
#include "vorn/columnar/records.h"

namespace vorn::columnar {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

class Random {
  public:
    explicit Random(uint64_t seed) : rng_(seed) {}

    uint64_t below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }
    uint64_t bits() { return rng_(); }
    bool chance(int percent) { return below(100) < static_cast<uint64_t>(percent); }

    // Values as columns hold them: runs of one value, small steps, and the odd wild value.
    template <class T>
    std::vector<T> column(size_t n) {
        std::vector<T> out;
        T value = wild<T>();
        while (out.size() < n) {
            const size_t run = 1 + below(below(4) == 0 ? 40 : 3);
            switch (below(3)) {
                case 0:
                    value = wild<T>();
                    break;
                case 1:
                    value = static_cast<T>(value + static_cast<T>(below(3)));
                    break;
                default:
                    break;
            }
            for (size_t i = 0; i < run && out.size() < n; ++i)
                out.push_back(value);
        }
        return out;
    }

    template <class T>
    T wild() {
        if constexpr (std::same_as<T, i128>) {
            return static_cast<i128>((static_cast<u128>(bits()) << 64) | bits()) >> below(128);
        } else {
            const uint64_t raw = bits() >> below(64);
            return static_cast<T>(chance(50) ? raw : uint64_t(0) - raw);
        }
    }

    std::vector<bool> flags(size_t n) {
        std::vector<bool> out;
        bool value = chance(50);
        while (out.size() < n) {
            const size_t run = 1 + below(8);
            for (size_t i = 0; i < run && out.size() < n; ++i)
                out.push_back(value);
            value = !value;
        }
        return out;
    }

    // Values within u32 whose steps are steady for a while and then jump.
    std::vector<int64_t> steady_u32(size_t n) {
        std::vector<int64_t> out;
        int64_t value = static_cast<int64_t>(below(uint64_t(1) << 32));
        int64_t step = 0;
        while (out.size() < n) {
            if (chance(20))
                step = static_cast<int64_t>(below(uint64_t(1) << (1 + below(33)))) - value / 2;
            value = std::clamp<int64_t>(value + step, 0, UINT32_MAX);
            out.push_back(value);
        }
        return out;
    }

    Bytes bytes(size_t max) {
        Bytes out(below(max + 1));
        for (auto& b : out)
            b = static_cast<uint8_t>(bits());
        return out;
    }

    std::string text() {
        static const char* const words[] = {"b",         "bold", "italic",
                                            "underline", "link", "x-highlight"};
        return words[below(6)];
    }

    VornValue value() {
        switch (below(4)) {
            case 0:
                return VornValue::from_bool(chance(50));
            case 1:
                return VornValue::from_i64(static_cast<int64_t>(bits()));
            case 2:
                return VornValue::from_str(text());
            default:
                return VornValue::null();
        }
    }

  private:
    std::mt19937_64 rng_;
};

constexpr uint64_t kSeed = 0x5EED'C01A'0001;

template <class T>
void check_rle_round_trip(Random& random) {
    for (int i = 0; i < 200; ++i) {
        const auto values = random.column<T>(random.below(300));
        const uint64_t max_run = random.chance(30) ? 2 + random.below(4) : kMaxRunLength;
        const Bytes bytes = rle(values, max_run);
        ASSERT_EQ(strict(RleDecoder<T>(bytes)), values);
        ASSERT_EQ(lenient(RleDecoder<T>(bytes)), values);
        RleDecoder<T> decoder(bytes);
        auto taken = decoder.take_n(values.size());
        ASSERT_TRUE(taken);
        ASSERT_EQ(taken->values, values);
        ASSERT_TRUE(taken->rest.empty());
    }
}

TEST(ColumnarRoundTrip, RunLengthOfEveryElementType) {
    Random random(kSeed);
    check_rle_round_trip<uint8_t>(random);
    check_rle_round_trip<uint32_t>(random);
    check_rle_round_trip<uint64_t>(random);
    check_rle_round_trip<i128>(random);
}

TEST(ColumnarRoundTrip, RunLengthBytesAreCanonical) {
    // No header 0, repeat runs of at least two, no equal neighbours in a literal run.
    Random random(kSeed + 1);
    for (int i = 0; i < 200; ++i) {
        const Bytes bytes = rle(random.column<uint64_t>(random.below(300)));
        ByteReader in(bytes);
        while (!in.empty()) {
            const int64_t h = zigzag_decode(*read_leb128_u64(in));
            ASSERT_NE(h, 0);
            if (h > 0) {
                ASSERT_GE(h, 2);
                ASSERT_TRUE(read_leb128_u64(in));
                continue;
            }
            std::optional<uint64_t> previous;
            for (int64_t k = 0; k < -h; ++k) {
                const uint64_t v = *read_leb128_u64(in);
                ASSERT_NE(previous, v);
                previous = v;
            }
        }
    }
}

template <class T>
void check_delta_round_trip(Random& random) {
    for (int i = 0; i < 200; ++i) {
        const auto values = random.column<T>(random.below(300));
        const Bytes bytes = delta(values);
        ASSERT_EQ(strict(DeltaRleDecoder<T>(bytes)), values);
        ASSERT_EQ(lenient(DeltaRleDecoder<T>(bytes)), values);
    }
}

TEST(ColumnarRoundTrip, DeltaRunLengthOfEveryWidth) {
    Random random(kSeed + 2);
    check_delta_round_trip<uint64_t>(random);
    check_delta_round_trip<int64_t>(random);
    check_delta_round_trip<uint32_t>(random);
    check_delta_round_trip<int32_t>(random);
}

TEST(ColumnarRoundTrip, BooleanRunLength) {
    Random random(kSeed + 3);
    for (int i = 0; i < 300; ++i) {
        const auto values = random.flags(random.below(300));
        const Bytes bytes = bools(values, random.chance(30) ? 2 + random.below(4) : kMaxRunLength);
        ASSERT_EQ(strict(BoolRleDecoder(bytes)), values);
        auto taken = BoolRleDecoder(bytes).take_n(values.size());
        ASSERT_TRUE(taken);
        ASSERT_EQ(taken->values, values);
        ASSERT_TRUE(taken->rest.empty());
    }
}

TEST(ColumnarRoundTrip, DeltaOfDelta) {
    Random random(kSeed + 4);
    for (int i = 0; i < 300; ++i) {
        const auto values = random.steady_u32(random.below(300));
        const Bytes bytes = dod(values);
        auto decoder = DeltaOfDeltaDecoder::create(bytes);
        ASSERT_TRUE(decoder);
        auto taken = decoder->take_n(values.size());
        ASSERT_TRUE(taken);
        ASSERT_EQ(std::vector<int64_t>(taken->values.begin(), taken->values.end()), values);
        ASSERT_TRUE(taken->rest.empty());
    }
}

// Random rows of every record, with what each writer and reader needs.
struct Samples {
    explicit Samples(Random& random, size_t max_rows) {
        const auto n = [&] { return random.below(max_rows + 1); };
        const auto u64 = [&] { return random.wild<uint64_t>() >> random.below(64); };
        const auto i32 = [&] { return random.wild<int32_t>(); };
        const auto u32 = [&] { return random.wild<uint32_t>(); };

        for (size_t i = n(); i > 0; --i)
            list_ids.push_back({u64(), i32(), i32()});
        for (size_t i = n(); i > 0; --i)
            keys.push_back(random.bytes(12));
        for (const Bytes& key : keys)
            positions.push_back({random.below(4), key});
        for (size_t i = n(); i > 0; --i) {
            const int32_t kinds[] = {0, -1, 1 + static_cast<int32_t>(random.below(100))};
            spans.push_back({u64(), i32(), i32(), kinds[random.below(3)]});
            if (spans.back().length == 0) {
                marks.push_back(
                    {random.below(4), random.value(), static_cast<uint8_t>(random.bits())});
            }
        }
        for (size_t i = random.below(5); i > 0; --i)
            style_keys.emplace_back(random.text());
        for (size_t i = n(); i > 0; --i) {
            ops.push_back({u32(), i32(), static_cast<uint8_t>(random.below(4)),
                           static_cast<uint32_t>(random.below(20))});
        }
        for (size_t i = n(); i > 0; --i) {
            delete_starts.push_back({u64(), i32(), random.wild<int64_t>()});
        }
        for (size_t i = n(); i > 0; --i) {
            node_ids.push_back({u64(), i32()});
            nodes.push_back({random.below(i + 2), u64(), i32(), i32(), random.below(10)});
        }
        arena = encode_position_arena(positions);
        for (size_t i = n(); i > 0; --i) {
            items.push_back({random.below(3), random.chance(70), random.chance(70)});
        }
        for (size_t i = n(); i > 0; --i)
            item_ids.push_back({u64(), i32(), i32()});
        for (size_t i = n(); i > 0; --i)
            element_ids.push_back({u64(), u32()});
        for (size_t i = n(); i > 0; --i)
            last_set_ids.push_back({u64(), u32()});
    }

    // Every record, encoded.
    std::vector<Bytes> encoded() const {
        return {encode_list_ids(list_ids),
                encode_position_arena(positions),
                encode_richtext_record(spans, style_keys, marks),
                encode_op_record(ops),
                encode_delete_starts(delete_starts),
                encode_tree_record(node_ids, nodes, arena),
                encode_movable_list_record(items, item_ids, element_ids, last_set_ids)};
    }

    std::vector<ListIdRow> list_ids;
    std::vector<Bytes> keys;
    std::vector<PositionRow> positions;
    std::vector<TextSpanRow> spans;
    std::vector<InternalString> style_keys;
    std::vector<StyleMarkEntry> marks;
    std::vector<OpRow> ops;
    std::vector<DeleteStartRow> delete_starts;
    std::vector<TreeNodeIdRow> node_ids;
    std::vector<TreeNodeRow> nodes;
    Bytes arena;
    std::vector<MovableItemRow> items;
    std::vector<MovableItemIdRow> item_ids;
    std::vector<MovableIdRow> element_ids;
    std::vector<MovableIdRow> last_set_ids;
};

// Decodes bytes as record number `kind` of Samples::encoded; true when it decoded.
bool decode_as(size_t kind, ByteSpan bytes) {
    switch (kind) {
        case 0:
            return decode_list_ids(bytes).has_value();
        case 1:
            return decode_position_arena_rows(bytes).has_value();
        case 2:
            return decode_richtext_record(bytes).has_value();
        case 3:
            return decode_op_record(bytes).has_value();
        case 4:
            return decode_delete_starts(bytes).has_value();
        case 5: {
            auto tree = decode_tree_record(bytes);
            return tree && decode_position_arena_rows(tree->positions).has_value();
        }
        default:
            return decode_movable_list_record(bytes).has_value();
    }
}

TEST(ColumnarRoundTrip, EveryRecord) {
    Random random(kSeed + 5);
    for (int i = 0; i < 100; ++i) {
        const Samples s(random, 60);
        const auto bytes = s.encoded();
        ASSERT_EQ(decode_list_ids(bytes[0]), s.list_ids);
        ASSERT_EQ(decode_position_arena_rows(bytes[1]), s.positions);

        auto text = decode_richtext_record(bytes[2]);
        ASSERT_TRUE(text);
        ASSERT_EQ(text->spans, s.spans);
        ASSERT_EQ(text->keys, s.style_keys);
        ASSERT_EQ(text->marks, s.marks);

        ASSERT_EQ(decode_op_record(bytes[3]), s.ops);
        ASSERT_EQ(decode_delete_starts(bytes[4]), s.delete_starts);

        auto tree = decode_tree_record(bytes[5]);
        ASSERT_TRUE(tree);
        ASSERT_EQ(tree->node_ids, s.node_ids);
        ASSERT_EQ(tree->nodes, s.nodes);
        ASSERT_EQ(decode_position_arena_rows(tree->positions), s.positions);

        auto list = decode_movable_list_record(bytes[6]);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->items, s.items);
        ASSERT_EQ(list->list_item_ids, s.item_ids);
        ASSERT_EQ(list->element_ids, s.element_ids);
        ASSERT_EQ(list->last_set_ids, s.last_set_ids);
    }
}

TEST(ColumnarCorruption, EveryTruncatedRecordFails) {
    Random random(kSeed + 6);
    const Samples s(random, 12);
    const auto records = s.encoded();
    for (size_t kind = 0; kind < records.size(); ++kind) {
        const Bytes& bytes = records[kind];
        ASSERT_TRUE(decode_as(kind, bytes)) << kind;
        for (size_t len = 0; len < bytes.size(); ++len) {
            EXPECT_FALSE(decode_as(kind, ByteSpan(bytes).first(len))) << kind << " at " << len;
        }
    }
}

TEST(ColumnarCorruption, FlippedBytesGiveAnErrorOrAValue) {
    Random random(kSeed + 7);
    const Samples s(random, 12);
    const auto records = s.encoded();
    ::testing::internal::CaptureStderr();  // failed whole columns report themselves
    for (size_t kind = 0; kind < records.size(); ++kind) {
        for (size_t at = 0; at < records[kind].size(); ++at) {
            for (uint8_t mask : {0x01, 0x40, 0x80, 0xFF}) {
                Bytes bytes = records[kind];
                bytes[at] ^= mask;
                (void)decode_as(kind, bytes);
            }
        }
    }
    (void)::testing::internal::GetCapturedStderr();
}

TEST(ColumnarCorruption, StrategiesSurviveTruncationAndFlips) {
    Random random(kSeed + 8);
    const std::vector<Bytes> columns = {rle(random.column<uint32_t>(40)),
                                        delta(random.column<int64_t>(40)), bools(random.flags(40)),
                                        dod(random.steady_u32(40))};
    // A forged run can stand for a billion values: pull a bounded number.
    const auto pull = [](auto decoder, auto next) {
        for (int i = 0; i < 100; ++i) {
            auto value = next(decoder);
            if (!value || !*value) return;
        }
    };
    const auto strict_next = [](auto& d) { return d.next(); };
    const auto lenient_next = [](auto& d) { return d.try_next(); };
    const auto run_all = [&](ByteSpan bytes) {
        pull(RleDecoder<uint32_t>(bytes), strict_next);
        pull(RleDecoder<i128>(bytes), lenient_next);
        (void)RleDecoder<uint8_t>(bytes).take_n(40);
        pull(DeltaRleDecoder<int64_t>(bytes), strict_next);
        pull(DeltaRleDecoder<uint32_t>(bytes), lenient_next);
        pull(BoolRleDecoder(bytes), strict_next);
        (void)BoolRleDecoder(bytes).take_n(40);
        if (auto d = DeltaOfDeltaDecoder::create(bytes)) (void)d->take_n(40);
    };
    for (const Bytes& column : columns) {
        for (size_t len = 0; len <= column.size(); ++len)
            run_all(ByteSpan(column).first(len));
        for (size_t at = 0; at < column.size(); ++at) {
            for (uint8_t mask : {0x01, 0x80, 0xFF}) {
                Bytes bytes = column;
                bytes[at] ^= mask;
                run_all(bytes);
            }
        }
    }
}

}  // namespace
}  // namespace vorn::columnar
