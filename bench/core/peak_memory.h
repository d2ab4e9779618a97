// The resident memory one run of some work adds at its peak, measured in a child process so that
// what the benchmark program held or freed before does not count. For a benchmark's counters;
// call it where no other thread runs.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace penloft::core::bench {

// The process's peak resident memory in KiB ("VmHWM"), 0 where it cannot be read.
inline long peak_resident_kib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    std::fclose(status);
    return kib;
}

// MiB above the resident memory at the start; negative where the child could not measure.
inline double peak_growth_mib(const std::function<void()>& work) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Writing 5 sets the peak to what is resident now.
        const int clear = ::open("/proc/self/clear_refs", O_WRONLY);
        const bool reset = clear >= 0 && ::write(clear, "5", 1) == 1;
        const long start = peak_resident_kib();
        work();
        const double grown = reset ? static_cast<double>(peak_resident_kib() - start) / 1024 : -1;
        (void)!::write(ends[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(ends[1]);
    double grown = -1;
    if (child < 0 || ::read(ends[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    ::close(ends[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return grown;
}

}  // namespace penloft::core::bench
