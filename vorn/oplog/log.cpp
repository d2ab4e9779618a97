/*
 * Builds events and hands them to one shared sink under the lock that also guards its replacement,
 * so no sink is swapped while it runs.
 */
#include "vorn/oplog/log.h"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>

namespace vorn {

namespace {

// Constructed on first call, so logging during another file's static initialization finds it
// ready.
std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold sink_mutex for as long as they use the reference.
LogSink& current_sink() {
    static LogSink sink;
    return sink;
}

void deliver(const LogEvent& event) {
    std::lock_guard lock(sink_mutex());
    if (current_sink()) {
        // The non-recursive mutex is still held, so a sink must not log or call set_log_sink.
        current_sink()(event);
        return;
    }
    if (event.level != LogLevel::Warning) return;
    fmt::print(stderr, "WARN {}: {} {}\n", event.target, event.message, event.fields);
}

}  // namespace

LogSink set_log_sink(LogSink sink) {
    std::lock_guard lock(sink_mutex());
    LogSink previous = std::move(current_sink());
    current_sink() = std::move(sink);
    return previous;
}

void log_warning(std::string_view target, std::string_view message, std::string fields) {
    deliver(LogEvent{target, std::string(message), std::move(fields), LogLevel::Warning});
}

void log_info(std::string_view target, std::string_view message, std::string fields) {
    deliver(LogEvent{target, std::string(message), std::move(fields), LogLevel::Info});
}

}  // namespace vorn
