/*
 * Replaces an installed program by running a release's installer as a child process, with a way
 * back. install_release checks both paths, renames the old program out of the way, starts the
 * installer and waits, then judges the result by the exit code and by what stands at the installed
 * path. Once the rename has worked, success and failure both pass through one clean-up block,
 * which restores the old program or deletes the installer's leftovers. remove_aside deletes the
 * renamed copy in a separate call.
 */
#include "penloft/app/updates/install.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace penloft::app::updates {

namespace {

// Letter case is ignored and a leading dot starts no extension: "a.RUN" passes, ".run" and "run"
// do not.
bool has_run_extension(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const size_t dot = name.rfind('.');
    if (name == ".." || dot == std::string::npos || dot == 0) return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == "run";
}

std::string error_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

// The installer's exit code; a signal that ended it as its negative number.
std::expected<int, int> run_and_wait(const std::filesystem::path& installer, const std::vector<std::string>& arguments) {
    // posix_spawn wants mutable char pointers ending in a null one, so the arguments are copied;
    // `program` and `copies` must stay alive and unchanged until it returns.
    std::vector<char*> argv;
    std::string program = installer.string();
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) return std::unexpected(spawned);
    int status = 0;
    // A signal to this process can interrupt the wait while the child still runs, so EINTR waits
    // again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // With no options waitpid reports only children that have ended, so one that did not exit was
    // killed: signal 9 gives -9, which install_release treats as a failure like any other nonzero
    // code.
    return -WTERMSIG(status);
}

}  // namespace

std::filesystem::path aside_path(const std::filesystem::path& installed) {
    std::filesystem::path aside = installed;
    aside += ".old";
    return aside;
}

std::filesystem::path log_path(const std::filesystem::path& installer) {
    std::filesystem::path log = installer;
    return log.replace_extension("log");
}

void remove_aside(const std::filesystem::path& installed) {
    std::error_code ignored;
    std::filesystem::remove(aside_path(installed), ignored);
}

std::expected<std::filesystem::path, UpdateError> install_release(const std::filesystem::path& installer,
                                                                  const std::filesystem::path& installed) {
    std::error_code ignored;
    const auto failed = [](std::string sentence) { return std::unexpected(UpdateError::install_failed(std::move(sentence))); };
    if (!has_run_extension(installer)) {
        return failed(fmt::format("{} is not an installer, so it is not run", installer.string()));
    }
    const std::string installed_name = installed.filename().string();
    // The parent folder becomes --dir and the name is what gets renamed, so a bare "penloft" is
    // refused.
    if (!installed.has_parent_path() || installed_name.empty() || installed_name == "." || installed_name == "..") {
        return failed(fmt::format("{} is not an installed program, so nothing is installed over it", installed.string()));
    }
    const auto aside = aside_path(installed);
    const auto log = log_path(installer);
    std::filesystem::remove(aside, ignored);
    if (::rename(installed.c_str(), aside.c_str()) != 0) {
        return failed(fmt::format("could not move {} aside for the installer: {}", installed.string(), error_text(errno)));
    }
    // Starts as success; a later step that goes wrong overwrites it instead of returning, so the
    // restore below still runs.
    std::expected<std::filesystem::path, UpdateError> outcome = installed;
    if (::chmod(installer.c_str(), 0700) != 0) {
        outcome = failed(fmt::format("could not run the installer {}: {}", installer.string(), error_text(errno)));
    } else {
        const auto code = run_and_wait(installer, {"--quiet", "--dir=" + installed.parent_path().string(),
                                                   "--log=" + log.string()});
        if (!code) {
            outcome = failed(fmt::format("could not run the installer {}: {}", installer.string(), error_text(code.error())));
        } else if (*code != 0) {
            outcome = failed(fmt::format("the installer exited with {}; its log is {}", *code, log.string()));
        } else if (!std::filesystem::exists(std::filesystem::symlink_status(installed, ignored))) {
            // symlink_status does not follow links, so a link at the path counts as present
            // whatever its target.
            outcome = failed(fmt::format("the installer finished but left no {}; its log is {}", installed.string(), log.string()));
        }
    }
    // Whatever the installer left at the path goes first, then the old program takes its name
    // back.
    if (!outcome) {
        std::filesystem::remove(installed, ignored);
        std::filesystem::rename(aside, installed, ignored);
        std::filesystem::remove(installer, ignored);
    } else {
        std::filesystem::remove(installer, ignored);
        std::filesystem::remove(log, ignored);
        // The download's own folder goes with them once it is empty.
        std::filesystem::remove(installer.parent_path(), ignored);
    }
    return outcome;
}

}  // namespace penloft::app::updates
