// Where a scripted run reads its example documents: data files that install beside the
// program, never built into it and never written by the run. Pure; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace penloft::app::tour::examples {

// The examples folder: `variable` (PENLOFT_EXAMPLES_DIR, which the tests set) when given;
// else "examples" beside the program when it is there (a build); else
// "<prefix>/share/penloft/examples" for a program installed as "<prefix>/bin/penloft"; else
// "examples" beside the program, whose absence the run reports when it copies from it.
std::filesystem::path examples_source(const std::optional<std::string>& variable,
                                      const std::optional<std::filesystem::path>& program);

std::filesystem::path orchard_example_path(const std::filesystem::path& source);
std::filesystem::path first_frost_example_path(const std::filesystem::path& source);

}  // namespace penloft::app::tour::examples
