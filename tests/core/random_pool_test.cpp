/*
 * Checks that the random pool hands out no bytes twice, whether across refills, between threads or
 * on the two sides of a fork. The tests gather 12-byte draws in a set and compare its size with
 * the number drawn: a chance match of 96 random bits is negligible, so a smaller set means that
 * bytes were reused.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/core/model/random_pool.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// Twelve bytes, so that draws straddle the refills of a pool of any power-of-two size.
using Draw = std::array<uint8_t, 12>;

Draw draw() {
    Draw out;
    random_pool::fill(out.data(), out.size());
    return out;
}

std::vector<Draw> draws(size_t count) {
    std::vector<Draw> out(count);
    for (Draw& d : out) d = draw();
    return out;
}

// `count` draws made in a child forked now, read back through a pipe.
std::vector<Draw> draws_in_forked_child(size_t count) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    const pid_t child = ::fork();
    // The child leaves through _exit on both paths; returning would run the rest of the test
    // program a second time in the copy.
    if (child == 0) {
        for (size_t i = 0; i < count; ++i) {
            const Draw d = draw();
            if (::write(ends[1], d.data(), d.size()) != static_cast<ssize_t>(d.size())) ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::vector<Draw> out;
    Draw d;
    // The parent has closed its write end by now, otherwise read would wait forever instead of
    // reporting the end once the child is gone.
    while (child > 0 && ::read(ends[0], d.data(), d.size()) == static_cast<ssize_t>(d.size()))
        out.push_back(d);
    ::close(ends[0]);
    // Waits only after the pipe is drained, so a child blocked on a full pipe cannot hold up both
    // sides.
    if (child > 0) ::waitpid(child, nullptr, 0);
    return out;
}

TEST(RandomPool, NoBytesRepeatAcrossRefillsOrThreads) {
    constexpr size_t kPerThread = 3'000;  // several pools' worth each
    std::vector<std::vector<Draw>> drawn(4);
    std::vector<std::thread> threads;
    // Each thread fills its own element of a vector that is no longer resized, so no lock is
    // needed.
    for (size_t t = 1; t < drawn.size(); ++t)
        threads.emplace_back([&drawn, t] { drawn[t] = draws(kPerThread); });
    drawn[0] = draws(kPerThread);
    for (std::thread& thread : threads) thread.join();

    std::set<Draw> distinct;
    for (const auto& list : drawn) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), drawn.size() * kPerThread);
}

TEST(RandomPool, AForkedChildDrawsOtherBytesThanItsParent) {
    const auto parent_and_child = [] {
        (void)draw();  // the pool is filled before the fork
        const std::vector<Draw> child = draws_in_forked_child(64);
        const std::vector<Draw> parent = draws(64);
        EXPECT_EQ(child.size(), 64u);
        std::set<Draw> distinct(child.begin(), child.end());
        distinct.insert(parent.begin(), parent.end());
        // If the child went on with a copy of the parent's pool, both would draw the same 64
        // values and the set would hold 64 instead of 128.
        EXPECT_EQ(distinct.size(), child.size() + parent.size());
    };
    for (const bool from_another_thread : {false, true}) {
        SCOPED_TRACE(from_another_thread ? "forked from another thread" : "forked from this one");
        if (from_another_thread)
            std::thread(parent_and_child).join();
        else
            parent_and_child();
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
