// Encode and decode throughput of the value codec over a document-like value: a map of lists
// of short texts, numbers and nested maps.
#include <benchmark/benchmark.h>

#include "vorn/common/value_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Each of the 200 sections holds 20 × 3 = 60 items, so the value carries 12,000 list items, 4,000
// of them small maps. Nothing in it is random, so both benchmarks work on equal content.
VornValue sample_value() {
    ValueMap root;
    for (int i = 0; i < 200; ++i) {
        std::vector<VornValue> items;
        for (int j = 0; j < 20; ++j) {
            ValueMap attrs{{"bold", VornValue::from_bool(j % 2 == 0)},
                           {"size", VornValue::from_double(12.5 + j)}};
            items.push_back(VornValue::from_str("a line of prose " + std::to_string(j)));
            items.push_back(VornValue::from_i64(i * 1000 + j));
            items.push_back(VornValue::from_map(std::move(attrs)));
        }
        root.emplace("section-" + std::to_string(i), VornValue::from_list(std::move(items)));
    }
    return VornValue::from_map(std::move(root));
}

void BM_EncodeValue(benchmark::State& state) {
    const VornValue value = sample_value();
    size_t bytes = 0;
    for (auto _ : state) {
        // A new buffer for each pass, so its growth is timed along with the encoding.
        Bytes out;
        encode_value(value, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // The size of the last pass stands for all passes, which holds because the value is const and
    // built once before the loop.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeValue);

void BM_DecodeValue(benchmark::State& state) {
    Bytes encoded;
    encode_value(sample_value(), encoded);
    for (auto _ : state) {
        // A reader made anew starts at the first byte again; the encoding itself was done once,
        // outside the timed loop.
        ByteReader in(encoded);
        auto value = decode_value(in);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_DecodeValue);

}  // namespace
}  // namespace vorn
