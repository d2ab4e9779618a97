/*
 * Gives each HistoryError alternative its user-facing text through a single std::visit. Wrapped
 * errors contribute their own message after a short prefix, and the others fill their id or name
 * into a fixed sentence.
 */
#include "penloft/core/history/errors.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace penloft::core {

using vorn::Overloaded;

std::string HistoryError::message() const {
    // All lambdas must return std::string, since std::visit requires one common return type; a new
    // alternative needs its own lambda to compile.
    return std::visit(
        Overloaded{
            [](const Io& e) { return fmt::format("IO error: {}", e.error.message()); },
            [](const Json& e) { return fmt::format("JSON error: {}", e.error); },
            [](const CheckpointNotFound& e) {
                return fmt::format("Checkpoint not found: {}", e.id.to_string());
            },
            [](const PathNotFound& e) { return fmt::format("Path not found: {}", e.name); },
            [](const PathIdNotFound& e) {
                // Same wording as for PathNotFound, with the id in place of the name, so the text
                // alone does not tell the two apart.
                return fmt::format("Path not found: {}", e.id.to_string());
            },
            [](const PathExists& e) {
                return fmt::format("There is already a path called {}", e.name);
            },
            [](const PathBegun&) -> std::string {
                // A literal would make the lambda return const char*, hence the explicit return
                // type here and for NoHistory.
                return "A path from here has been begun already. Write on it, or go somewhere "
                       "else and continue from there.";
            },
            [](const NoHistory&) -> std::string {
                return "No history. Run 'penloft commit' first.";
            },
            [](const CheckpointTrimmed& e) {
                return fmt::format(
                    "Checkpoint {} was trimmed: the penloft as it was then is no longer kept.",
                    e.id.to_string());
            },
            [](const TrimDropsCurrent& e) {
                return fmt::format(
                    "The penloft is on a version this trim would drop. Check out checkpoint {} or "
                    "one made after it first.",
                    e.id.to_string());
            },
            [](const Document& e) { return fmt::format("Document error: {}", e.error.message()); },
        },
        value_);
}

}  // namespace penloft::core
