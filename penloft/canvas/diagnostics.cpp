/*
 * Builds one-line messages and puts them on standard error. The two report functions format a
 * complete line, newline included, and hand it to write_diagnostic, which does the raw writing
 * with SIGPIPE blocked in the calling thread. Timing lines pass through the environment switch
 * first, while failure lines are written whatever it says.
 */
#include "penloft/canvas/diagnostics.h"

#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace penloft::canvas {

bool timing_enabled() {
    static const bool enabled = std::getenv("PENLOFT_TIMING") != nullptr;
    return enabled;
}

std::string timing_line(std::string_view label, uint64_t blocks, double milliseconds) {
    return fmt::format("timing: {:<7} {} blocks  {:.1f} ms\n", label, blocks, milliseconds);
}

void report_timing(std::string_view label, uint64_t blocks,
                   std::chrono::steady_clock::time_point start) {
    // Checked before the clock is read or a string is formatted, so a pass with timing off pays
    // for one test.
    if (!timing_enabled()) return;
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    write_diagnostic(timing_line(label, blocks, elapsed.count()));
}

void report_failure(std::string_view operation, std::string_view error) {
    write_diagnostic(fmt::format("canvas: {} failed: {}\n", operation, error));
}

void write_diagnostic(std::string_view line) {
    // A pipe whose reader is gone would raise SIGPIPE: hold it back for this write and take any
    // that came, so that only the line is lost.
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // Looked up before the write: a SIGPIPE that was pending by then is not this write's, and the
    // drain below must leave it for its owner.
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    if (!already_pending) {
        // The zero timeout turns the wait into a poll. It has to come before the old mask is
        // restored, since a SIGPIPE still pending at that moment would be delivered.
        const timespec none{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace penloft::canvas
