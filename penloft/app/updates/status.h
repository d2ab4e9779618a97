// UpdateStatus: what the updater is doing or found, which the status bar's notice shows. The
// busy variants (Checking, Downloading, Installing, Ready) refuse a new cycle. Plain value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "penloft/app/updates/version.h"

namespace penloft::app::updates {

enum class UpdateStep : uint8_t { Check, Download, Install };

// "Check", "Download", "Install".
std::string_view step_name(UpdateStep step);

struct StatusIdle {
    bool operator==(const StatusIdle&) const = default;
};
struct StatusChecking {
    bool operator==(const StatusChecking&) const = default;
};
struct StatusUpToDate {
    bool operator==(const StatusUpToDate&) const = default;
};
struct StatusDownloading {
    Version version;
    bool operator==(const StatusDownloading&) const = default;
};
struct StatusInstalling {
    Version version;
    bool operator==(const StatusInstalling&) const = default;
};
struct StatusReady {
    std::filesystem::path installed;
    Version version;
    bool required = false;
    bool operator==(const StatusReady&) const = default;
};
struct StatusFailed {
    std::string message;
    std::optional<Version> version;
    UpdateStep step = UpdateStep::Check;
    bool operator==(const StatusFailed&) const = default;
};

using UpdateStatus = std::variant<StatusIdle, StatusChecking, StatusUpToDate, StatusDownloading,
                                  StatusInstalling, StatusReady, StatusFailed>;

bool is_busy(const UpdateStatus& status);

}  // namespace penloft::app::updates
