/*
 * Puts the errors of opening, renaming and saving into words for display. Errors with several
 * kinds are held in a variant, and std::visit picks the wording by kind, so a new kind needs a
 * branch of its own before this compiles.
 */
#include "penloft/shared/document/errors.h"

#include <fmt/format.h>

#include "penloft/core/plain_text/chars.h"
#include "vorn/common/overloaded.h"

namespace penloft::shared::document {

namespace {

// Control characters would be invisible in a message, so they are shown by code point: a line feed
// becomes "U+000A", while '/' is shown as it is.
std::string shown_character(char32_t c) {
    if (c < 0x20 || c == 0x7f) return fmt::format("U+{:04X}", static_cast<uint32_t>(c));
    std::string text;
    core::append_utf8(text, c);
    return text;
}

}  // namespace

std::string OpenError::message() const {
    // An import error's own message is passed on unchanged; the other two put the name before the
    // cause.
    return std::visit(
        vorn::Overloaded{
            [](const Read& e) {
                return fmt::format("could not read {}: {}", e.name, e.error.message());
            },
            [](const Open& e) {
                return fmt::format("could not open {}: {}", e.name, e.error.message());
            },
            [](const Import& e) { return e.error.message(); },
        },
        value_);
}

std::string RenameError::message() const {
    return std::visit(
        vorn::Overloaded{
            [](const Empty&) { return std::string("a penloft needs a name"); },
            [](const Forbidden& e) {
                return "a penloft's name cannot contain " + shown_character(e.character);
            },
            [](const NotAFileName& e) { return e.name + " cannot name a penloft"; },
            [](const Exists& e) { return e.file_name + " is already in this folder"; },
            [](const Failed& e) {
                return fmt::format("could not rename to {}: {}", e.file_name, e.error.message());
            },
        },
        value_);
}

std::string SaveError::message() const {
    return fmt::format("could not save {}: {}", name, error.message());
}

}  // namespace penloft::shared::document
