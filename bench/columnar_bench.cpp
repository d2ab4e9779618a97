// Encode and decode throughput of the column strategies and of one record over realistic
// columns of 100,000 values: counters that mostly step by one, peer indexes in long runs,
// small kinds and lengths, deletion flags, timestamps with a steady step.
#include <random>

#include <benchmark/benchmark.h>

#include "vorn/columnar/delta_of_delta.h"
#include "vorn/columnar/records.h"

namespace vorn::columnar {
namespace PENLOFT_FILE_LOCAL {

// Times packing made-up columns of kValues values into bytes and reading them back, for several
// column strategies and for a list of ListIdRow. The column functions draw from one shared
// generator, encode and encode_dod turn a column into bytes, drain reads one back, and run holds
// the timed loop. Inputs and their encoded size are made before run starts, which keeps that work
// out of the timings. run counts kValues items an iteration, so every column must have that
// length.
constexpr size_t kValues = 100'000;

// The seed is fixed but the generator is never reseeded, so a column's values depend on what was
// drawn before it: running fewer benchmarks, or in another order, changes the data.
std::mt19937_64& rng() {
    static std::mt19937_64 r(0xBE7C);
    return r;
}

// Runs of one peer typing, then another.
std::vector<uint64_t> peer_indexes() {
    std::vector<uint64_t> out;
    uint64_t peer = 0;
    while (out.size() < kValues) {
        const size_t run = 1 + rng()() % 200;
        // The second test cuts the last run short at exactly kValues entries, which list_ids needs
        // when it indexes this column beside the counters.
        for (size_t i = 0; i < run && out.size() < kValues; ++i)
            out.push_back(peer);
        // One time in eight the new peer equals the old one, and the two runs join.
        peer = rng()() % 8;
    }
    return out;
}

// Mostly consecutive counters, with a jump now and then.
std::vector<int32_t> counters() {
    std::vector<int32_t> out;
    int32_t c = 0;
    for (size_t i = 0; i < kValues; ++i) {
        // About one value in fifty jumps, forward or back, to below 1,000,000. The others add one,
        // so no value reaches 1,100,000, far inside int32_t.
        c = rng()() % 50 == 0 ? static_cast<int32_t>(rng()() % 1'000'000) : c + 1;
        out.push_back(c);
    }
    return out;
}

// About 77 percent of the values are 1: three quarters outright, and one in sixteen of the rest.
std::vector<uint32_t> small_values() {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < kValues; ++i)
        out.push_back(rng()() % 4 == 0 ? rng()() % 16 : 1);
    return out;
}

std::vector<bool> flags() {
    std::vector<bool> out;
    bool v = false;
    while (out.size() < kValues) {
        const size_t run = 1 + rng()() % 30;
        for (size_t i = 0; i < run && out.size() < kValues; ++i)
            out.push_back(v);
        v = !v;
    }
    return out;
}

// Seconds since a start, one change every few seconds.
std::vector<int64_t> timestamps() {
    std::vector<int64_t> out;
    int64_t t = 1'700'000'000 % 4'000'000'000;
    for (size_t i = 0; i < kValues; ++i) {
        // Steps of 3, 3, 100, 3 have second differences 0, 97, -97, so a jump disturbs two entries
        // and a steady stretch gives zeros.
        t += rng()() % 10 == 0 ? static_cast<int64_t>(rng()() % 600) : 3;
        out.push_back(t);
    }
    return out;
}

template <class Encoder, class Values>
Bytes encode(const Values& values) {
    Encoder encoder;
    for (const auto& v : values)
        encoder.push(v);
    return std::move(encoder).finish();
}

Bytes encode_dod(const std::vector<int64_t>& values) {
    DeltaOfDeltaEncoder encoder;
    for (int64_t v : values)
        (void)encoder.push(v);
    return std::move(encoder).finish();
}

// Bytes processed are the encoded column's size.
template <class F>
void run(benchmark::State& state, size_t bytes, F f) {
    for (auto _ : state)
        f();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
}

template <class Decoder>
void drain(ByteSpan bytes) {
    Decoder decoder(bytes);
    while (true) {
        auto v = decoder.try_next();
        // The result has two layers, and an empty one at either level ends the loop; the value is
        // reached only when both hold.
        if (!v || !*v) break;
        benchmark::DoNotOptimize(**v);
    }
}

void BM_RleEncode(benchmark::State& state) {
    const auto values = small_values();
    const size_t bytes = encode<RleEncoder<uint32_t>>(values).size();
    run(state, bytes, [&] { benchmark::DoNotOptimize(encode<RleEncoder<uint32_t>>(values)); });
}
BENCHMARK(BM_RleEncode);

void BM_RleDecode(benchmark::State& state) {
    const Bytes bytes = encode<RleEncoder<uint32_t>>(small_values());
    run(state, bytes.size(), [&] { drain<RleDecoder<uint32_t>>(bytes); });
}
BENCHMARK(BM_RleDecode);

void BM_DeltaRleEncode(benchmark::State& state) {
    const auto values = counters();
    const size_t bytes = encode<DeltaRleEncoder>(values).size();
    run(state, bytes, [&] { benchmark::DoNotOptimize(encode<DeltaRleEncoder>(values)); });
}
BENCHMARK(BM_DeltaRleEncode);

void BM_DeltaRleDecode(benchmark::State& state) {
    const Bytes bytes = encode<DeltaRleEncoder>(counters());
    run(state, bytes.size(), [&] { drain<DeltaRleDecoder<int32_t>>(bytes); });
}
BENCHMARK(BM_DeltaRleDecode);

void BM_BoolRleEncode(benchmark::State& state) {
    const auto values = flags();
    const size_t bytes = encode<BoolRleEncoder>(values).size();
    run(state, bytes, [&] { benchmark::DoNotOptimize(encode<BoolRleEncoder>(values)); });
}
BENCHMARK(BM_BoolRleEncode);

void BM_BoolRleDecode(benchmark::State& state) {
    const Bytes bytes = encode<BoolRleEncoder>(flags());
    run(state, bytes.size(), [&] { drain<BoolRleDecoder>(bytes); });
}
BENCHMARK(BM_BoolRleDecode);

void BM_DeltaOfDeltaEncode(benchmark::State& state) {
    const auto values = timestamps();
    const size_t bytes = encode_dod(values).size();
    run(state, bytes, [&] { benchmark::DoNotOptimize(encode_dod(values)); });
}
BENCHMARK(BM_DeltaOfDeltaEncode);

void BM_DeltaOfDeltaDecode(benchmark::State& state) {
    const Bytes bytes = encode_dod(timestamps());
    run(state, bytes.size(), [&] {
        // Takes the whole column in one call, where drain asks for one value at a time. The
        // decoder is made anew in each iteration, so its set-up is timed too.
        auto taken = DeltaOfDeltaDecoder::create(bytes)->take_n(kValues);
        benchmark::DoNotOptimize(taken);
    });
}
BENCHMARK(BM_DeltaOfDeltaDecode);

std::vector<ListIdRow> list_ids() {
    const auto peers = peer_indexes();
    const auto counts = counters();
    std::vector<ListIdRow> rows;
    for (size_t i = 0; i < kValues; ++i) {
        // The third field is 3 in rows 0, 7, 14 and so on, and 0 in the six between.
        rows.push_back({peers[i], counts[i], static_cast<int32_t>(i % 7 == 0 ? 3 : 0)});
    }
    return rows;
}

void BM_ListIdRecordEncode(benchmark::State& state) {
    const auto rows = list_ids();
    const size_t bytes = encode_list_ids(rows).size();
    // An item here is a whole row of three fields, so item rates do not compare directly with the
    // single columns.
    run(state, bytes, [&] { benchmark::DoNotOptimize(encode_list_ids(rows)); });
}
BENCHMARK(BM_ListIdRecordEncode);

void BM_ListIdRecordDecode(benchmark::State& state) {
    const Bytes bytes = encode_list_ids(list_ids());
    run(state, bytes.size(), [&] { benchmark::DoNotOptimize(decode_list_ids(bytes)); });
}
BENCHMARK(BM_ListIdRecordDecode);

}  // namespace
}  // namespace vorn::columnar
