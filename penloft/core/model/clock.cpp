/*
 * Supplies the current time and the ids built from it, with overrides held per thread. now,
 * new_ulid and new_peer_id honour the overrides that FixedTime and SeededIds set, while
 * system_ulid goes past both.
 */
#include "penloft/core/model/clock.h"

#include <ctime>
#include <optional>
#include <random>

#include "penloft/core/model/random_pool.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core::clock {

namespace {

thread_local std::optional<std::mt19937_64> seeded;
thread_local std::optional<UtcTime> fixed_time;

UtcTime system_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

void fill_random(uint8_t* bytes, size_t size) {
    if (!seeded) return random_pool::fill(bytes, size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((*seeded)() >> 56);
}

Ulid ulid_of(const UtcTime& time, const uint8_t (&random)[10]) {
    const auto millis = static_cast<uint64_t>(time.seconds) * 1000 + time.nanos / 1'000'000;
    // The 48-bit millisecond count fills the top of hi, so ids sort by time first. Two random
    // bytes complete hi and the other eight make lo; 2 s and 5,000,000 ns count as 2005.
    uint64_t hi = (millis & 0xFFFF'FFFF'FFFFULL) << 16 | uint64_t{random[0]} << 8 | random[1];
    uint64_t lo = 0;
    for (size_t i = 2; i < 10; ++i)
        lo = lo << 8 | random[i];
    return {hi, lo};
}

}  // namespace

UtcTime now() {
    return fixed_time ? *fixed_time : system_now();
}

// Keeps the outer value so that nested instances restore it, provided they end in reverse order.
FixedTime::FixedTime(UtcTime time) : outer_(fixed_time) {
    fixed_time = time;
}

FixedTime::~FixedTime() {
    fixed_time = outer_;
}

SeededIds::SeededIds(uint64_t seed) {
    seeded.emplace(seed);
}

SeededIds::~SeededIds() {
    seeded.reset();
}

Ulid new_ulid() {
    uint8_t random[10];
    fill_random(random, sizeof random);
    return ulid_of(now(), random);
}

Ulid system_ulid() {
    uint8_t random[10];
    random_pool::fill(random, sizeof random);
    return ulid_of(system_now(), random);
}

vorn::PeerID new_peer_id() {
    // The low half holds random bits only, no time.
    return vorn::peer_from_ulid_bits(new_ulid().lo);
}

}  // namespace penloft::core::clock
