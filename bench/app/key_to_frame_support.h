// How the key-to-frame benchmarks time a window, the document window's and the toolkit editor's
// alike, so that their figures compare: a key is posted, and the time runs until events have
// been handled past the first frame drawn after the key changed the text. Main thread only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace penloft::bench {

// What a window under measure tells: each edit of its text, with the frames it had drawn then.
struct KeyFrames {
    uint64_t edits = 0;
    uint64_t frames_at_edit = 0;
    void edited(uint64_t frames_drawn) {
        ++edits;
        frames_at_edit = frames_drawn;
    }
};

inline double percentile(std::vector<double> times, size_t percent) {
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, times.size() * percent / 100)];
}

// Times each iteration's key (typed and erased in turn, 20 ms apart) to the frame that shows
// it, giving p50_ms and p99_ms; then posts a burst of 300 keys 8 ms apart (a key held down) and
// counts the frames drawn during it and the longest gap between them. `frames()` answers the
// frames drawn, `key(typing)` posts a key, `process()` handles what is queued and
// `process_for(duration)` handles events as they come for so long.
template <class State, class Frames, class Key, class Process, class ProcessFor>
void measure_keys(State& state, const KeyFrames& seen, Frames frames, Key key, Process process,
                  ProcessFor process_for) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    bool typing = true;
    for (auto _ : state) {
        const uint64_t edits = seen.edits;
        const auto sent = Clock::now();
        if (!key(typing)) {
            state.SkipWithError("cannot type");
            return;
        }
        typing = !typing;
        auto now = sent;
        while ((seen.edits == edits || frames() == seen.frames_at_edit) &&
               now - sent < std::chrono::seconds(1)) {
            process();
            now = Clock::now();
        }
        if (seen.edits == edits) {
            state.SkipWithError("the key changed nothing");
            return;
        }
        const double seconds = std::chrono::duration<double>(now - sent).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        // The next key comes a while later, as a typist's would.
        process_for(std::chrono::milliseconds(20));
    }
    if (times.empty()) return;
    state.counters["p50_ms"] = percentile(times, 50);
    state.counters["p99_ms"] = percentile(times, 99);

    const uint64_t burst_start = frames();
    uint64_t drawn = burst_start;
    const auto sent = Clock::now();
    auto last_frame = sent;
    double longest = 0;
    const auto watch = [&] {
        process();
        if (frames() == drawn) return;
        drawn = frames();
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last_frame).count());
        last_frame = now;
    };
    for (int k = 0; k < 300; ++k) {
        (void)key(k % 2 == 0);
        while (Clock::now() - sent < std::chrono::milliseconds(8) * (k + 1)) watch();
    }
    for (const auto end = Clock::now() + std::chrono::milliseconds(100); Clock::now() < end;) watch();
    state.counters["frames"] = double(drawn - burst_start);
    state.counters["longest_gap_ms"] = longest;
}

}  // namespace penloft::bench
