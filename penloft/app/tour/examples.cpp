/*
 * Picks the examples folder from an override or from the program's place on disk, and joins the
 * two example file names onto it.
 */
#include "penloft/app/tour/examples.h"

namespace penloft::app::tour::examples {

namespace fs = std::filesystem;

fs::path examples_source(const std::optional<std::string>& variable,
                         const std::optional<fs::path>& program) {
    if (variable && !variable->empty()) return fs::path(*variable);
    if (!program) return fs::path("examples");
    // Resolving symbolic links first means a program started through a link is searched beside its
    // real file; if that fails, the path is used as given.
    std::error_code error;
    fs::path resolved = fs::canonical(*program, error);
    if (error) resolved = *program;
    const fs::path beside = resolved.parent_path() / "examples";
    if (fs::is_directory(beside, error)) return beside;
    const fs::path installed =
        resolved.parent_path().parent_path() / "share" / "penloft" / "examples";
    if (fs::is_directory(installed, error)) return installed;
    return beside;
}

fs::path orchard_example_path(const fs::path& source) {
    return source / "orchard.penloft.json";
}

fs::path first_frost_example_path(const fs::path& source) {
    return source / "first-frost.penloft.json";
}

}  // namespace penloft::app::tour::examples
