// Diagnostics of the engine: stored data that fails to decode while it is loaded lazily is
// skipped, and the skip is reported here as a warning; notes on ordinary events that callers may
// want to trace are reported as info. A process-wide sink receives each event; by default it
// writes warnings as one line to standard error and drops the notes. Any thread; the sink is
// called under a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorn {

enum class LogLevel : uint8_t { Info, Warning };

struct LogEvent {
    std::string_view target;  // a literal, "vorn_internal::oplog::..."
    std::string message;      // the fixed text
    std::string fields;       // the IDs and errors concerned, rendered
    LogLevel level = LogLevel::Warning;
};

using LogSink = std::function<void(const LogEvent&)>;

// Replaces the sink (an empty one restores the default); returns the one it replaced.
LogSink set_log_sink(LogSink sink);

void log_warning(std::string_view target, std::string_view message, std::string fields = {});
void log_info(std::string_view target, std::string_view message, std::string fields = {});

inline constexpr std::string_view kChangeStoreTarget = "vorn_internal::oplog::change_store";
inline constexpr std::string_view kChangeStoreKvTarget =
    "vorn_internal::oplog::change_store::mut_inner_kv";

}  // namespace vorn
