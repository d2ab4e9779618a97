// The rich-text state under a real editing session and under position conversions: the
// automerge-paper trace (about 260,000 single-character inserts and deletes at Unicode
// positions) replayed on a bare state, and conversions between every unit on a text of 1 MB
// with styles.
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "editing_trace.h"
#include "vorn/common/str_arena.h"
#include "vorn/state/richtext/richtext_state.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

const traces::EditingTrace* paper_trace(std::string& error) {
    static const std::optional<traces::EditingTrace> trace = [&] {
        return traces::load_editing_trace(traces::trace_path("automerge-paper.json.gz"), error);
    }();
    return trace ? &*trace : nullptr;
}

uint32_t chars_of(std::string_view text) {
    return static_cast<uint32_t>(traces::unicode_len(text));
}

// Applies the trace as a text handler would: deletes through the entity ranges of the text,
// inserts where typed text goes, with ids of one peer counted up per character.
void replay(const traces::EditingTrace& trace, RichtextState& state, StrArena& arena) {
    Counter counter = 0;
    for (const traces::TraceTxn& txn : trace.txns) {
        for (const traces::TracePatch& patch : txn.patches) {
            if (patch.del > 0) {
                const auto ranges =
                    state.entity_ranges_for_text_range(patch.pos, patch.del, PosUnit::Unicode);
                for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
                    state.drain_by_entity_index(range->entity_start, range->len);
            }
            if (!patch.insert.empty()) {
                const uint64_t at =
                    state.find_text_insert_pos(patch.pos, PosUnit::Unicode).entity_index;
                const IdFull id{1, static_cast<Lamport>(counter), counter};
                state.insert_at_entity_index(at, arena.alloc(patch.insert).slice, id);
                counter += static_cast<Counter>(chars_of(patch.insert));
            }
        }
    }
}

void BM_RichtextReplayPaperTrace(benchmark::State& bm) {
    std::string error;
    const traces::EditingTrace* trace = paper_trace(error);
    if (trace == nullptr) {
        bm.SkipWithError(error.c_str());
        return;
    }
    {
        RichtextState state;
        StrArena arena;
        replay(*trace, state, arena);
        std::string text;
        (void)state.write_text([&](std::string_view piece) -> Result<void, int> {
            text += piece;
            return {};
        });
        if (text != trace->end_content) {
            bm.SkipWithError("the replayed text differs from the trace's end");
            return;
        }
    }
    for (auto _ : bm) {
        RichtextState state;
        StrArena arena;
        replay(*trace, state, arena);
        benchmark::DoNotOptimize(state.len(PosUnit::Unicode));
    }
    bm.SetItemsProcessed(bm.iterations() * static_cast<int64_t>(trace->patch_count()));
}
BENCHMARK(BM_RichtextReplayPaperTrace)->Unit(benchmark::kMillisecond);

// About 1 MB of text in runs of 64 characters by alternating peers (so runs stay apart), a
// tenth of them with a multi-byte character, and a style over every fiftieth run.
RichtextState megabyte_state() {
    RichtextState state;
    StrArena arena;
    const std::string_view words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, "};
    std::mt19937 rng(5);
    Counter counter = 0;
    Lamport lamport = 0;
    for (int run = 0; state.len(PosUnit::Bytes) < (1u << 20); ++run) {
        std::string text;
        while (chars_of(text) < 60)
            text += words[rng() % std::size(words)];
        text += run % 10 == 0 ? "\xF0\x9F\x98\x80\xC3\xA9" : "..";
        const uint64_t at = state.len(PosUnit::Entity);
        state.insert_at_entity_index(at, arena.alloc(text).slice,
                                     {static_cast<PeerID>(1 + run % 2), lamport, counter});
        counter += static_cast<Counter>(chars_of(text));
        lamport += chars_of(text);
        if (run % 50 == 49) {
            const uint64_t end = state.len(PosUnit::Entity);
            auto op = std::make_shared<const StyleOp>(
                StyleOp{lamport, 1, counter, InternalString("bold"), VornValue::from_bool(true),
                        TextStyleInfo(0x84)});
            state.mark(end - 3 * chars_of(text), end, std::move(op));
            counter += 2;
            lamport += 2;
        }
    }
    return state;
}

void BM_RichtextConvertPositions(benchmark::State& bm) {
    const RichtextState state = megabyte_state();
    const uint64_t chars = state.len(PosUnit::Unicode);
    std::mt19937_64 rng(9);
    for (auto _ : bm) {
        const uint64_t unicode = rng() % (chars + 1);
        const uint64_t utf16 = state.event_index_to_unit(unicode, PosUnit::Utf16);
        const uint64_t event = state.index_to_event_index(utf16, PosUnit::Utf16);
        const uint64_t bytes = state.event_index_to_unit(event, PosUnit::Bytes);
        const uint64_t back = state.index_to_event_index(bytes, PosUnit::Bytes);
        const uint64_t entity = state.event_index_to_unit(back, PosUnit::Entity);
        benchmark::DoNotOptimize(state.index_to_event_index(entity, PosUnit::Entity));
    }
    // Six conversions per iteration.
    bm.SetItemsProcessed(bm.iterations() * 6);
    bm.counters["elements"] = static_cast<double>(state.elems().size());
}
BENCHMARK(BM_RichtextConvertPositions);

}  // namespace
}  // namespace vorn::richtext
