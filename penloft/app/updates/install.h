// Running a verified release's installer over the installed program. The release is a
// self-contained installer whose name ends ".run"; the program file is moved aside (its path plus
// ".old") first, and put back when the installer fails. Blocking; runs only in the install job.
#pragma once

#include <expected>
#include <filesystem>

#include "penloft/app/updates/update_error.h"

namespace penloft::app::updates {

// `installed` with ".old" appended: where the running program waits until the next start.
std::filesystem::path aside_path(const std::filesystem::path& installed);
// `installer` with its extension replaced by "log".
std::filesystem::path log_path(const std::filesystem::path& installer);

// Runs `installer` (set to mode 0700, without a shell) as
// `<installer> --quiet --dir=<installed's folder> --log=<log>` and waits for it. Success: the
// installed path, which then holds the new program. The installer is removed afterwards; after
// success its log and its folder too (when empty), after a failure the log stays for the user.
std::expected<std::filesystem::path, UpdateError> install_release(const std::filesystem::path& installer,
                                                                  const std::filesystem::path& installed);

// Start-up's clean-up of what the last update moved aside; failures are ignored.
void remove_aside(const std::filesystem::path& installed);

}  // namespace penloft::app::updates
