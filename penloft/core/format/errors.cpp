/*
 * Turns the errors of reading and saving a penloft into sentences for people. Each `message`
 * visits its variant with one arm per kind of error, and some arms of `StorageError` pass on the
 * message of an error they wrap. There is no catch-all arm, so a kind added to a variant does not
 * compile until it has a text here. The texts end without a full stop, which lets one stand inside
 * another.
 */
#include "penloft/core/format/errors.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace penloft::core {

using vorn::Overloaded;

std::string FormatError::message() const {
    // `std::visit` needs one return type from all arms. `fmt::format` gives a `std::string`, so
    // the arms that return a literal have to name that type, or they would give a `const char*`
    // and not compile.
    return std::visit(
        Overloaded{
            [](const NotAFile&) -> std::string { return "not a penloft file"; },
            [](const NewerFormat& e) {
                // Shows the file's version beside the supported one: major 3 and minor 1 read as
                // "file format 3.1".
                return fmt::format(
                    "this penloft was written in file format {}.{}, by a later version of "
                    "Penloft; this version reads format {}",
                    e.major, e.minor, supported_format);
            },
            [](const Truncated&) -> std::string {
                return "the file ends in the middle of a chunk";
            },
            [](const LaterChunk& e) {
                return fmt::format(
                    "the file holds a {} chunk, which a later version of Penloft wrote and this "
                    "one cannot read",
                    e.tag);
            },
            [](const MissingChunk& e) { return fmt::format("the file has no {} chunk", e.tag); },
            [](const DuplicateChunk& e) {
                return fmt::format("the file has two {} chunks", e.tag);
            },
            [](const Damaged& e) {
                return fmt::format("the {} chunk is damaged: {}", e.tag, e.reason);
            },
        },
        value_);
}

std::string JsonFileError::message() const {
    return std::visit(Overloaded{
                          [](const NotAFile&) -> std::string {
                              // A raw string, so that the quotes round the key and its value need
                              // no escapes.
                              return R"(not a penloft file: no "format": "penloft")";
                          },
                          [](const UnsupportedVersion& e) {
                              return fmt::format("unsupported .penloft.json version {}", e.version);
                          },
                          [](const TimestampOutOfRange& e) {
                              return fmt::format("checkpoint timestamp out of range: {}", e.value);
                          },
                          [](const Json& e) { return fmt::format("JSON error: {}", e.error); },
                      },
                      value_);
}

std::string StorageError::message() const {
    // The arms from `Export` on are failed saves and begin with "nothing was saved", so the
    // outcome is told before the cause; a new save error needs the same opening to match.
    return std::visit(
        Overloaded{
            [](const Format& e) { return e.error.message(); },
            [](const NotABundle&) {
                return fmt::format("not a penloft bundle: no {} in it", bundle_document);
            },
            [](const Container& e) {
                return fmt::format("could not read the container: {}", e.error);
            },
            [](const Json& e) { return e.error.message(); },
            [](const Io& e) { return e.error.message(); },
            [](const InvalidConfiguration& e) {
                // One error can carry several problems; `configuration_problems_text` makes the
                // text after the colon from them.
                return fmt::format("not a valid penloft: {}",
                                   configuration_problems_text(e.problems));
            },
            [](const BeforeDecision009& e) {
                return fmt::format("this penloft's history was written before decision 009: {}",
                                   e.detail);
            },
            [](const Export& e) {
                return fmt::format(
                    "nothing was saved: the document's history could not be exported: {}",
                    e.error);
            },
            [](const TooLarge&) -> std::string {
                return "nothing was saved: the document is larger than a penloft file holds";
            },
            [](const TooDeepForJson&) -> std::string {
                // The limit named here is that of the JSON form, so the text points to the other
                // format as the way out.
                return "nothing was saved: the document nests deeper than a .penloft.json file "
                       "holds; save it as a .penloft file";
            },
            [](const DamagedNotKept& e) {
                // The inner message stands in brackets, between what happened and what the user
                // can do, so it has to read well in mid-sentence.
                return fmt::format(
                    "nothing was saved: the damaged file could not be kept beside it ({}); save "
                    "this penloft under another name",
                    e.error.message());
            },
            [](const OpenElsewhere& e) {
                return fmt::format(
                    "nothing was saved: it is open in Penloft {}; save this penloft under "
                    "another name",
                    e.holder);
            },
        },
        value_);
}

}  // namespace penloft::core
