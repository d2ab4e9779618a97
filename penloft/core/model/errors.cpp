/*
 * Puts the model's errors into words in two forms: message() gives a sentence, and debug_fmt gives
 * the alternative's name with its raw fields. Both visit the stored variant with one lambda per
 * alternative and no catch-all, so a new alternative does not compile until it has a text in each.
 * An error wrapped in another passes its own message() on unchanged, while the debug form keeps
 * the wrapper's name around it. Nothing here changes an error or holds state.
 */
#include "penloft/core/model/errors.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace penloft::core {

using vorn::Overloaded;

// Also supplies the text of Error::Render, which forwards here without a prefix, so a change of
// wording shows in both classes.
std::string ConfigurationError::message() const {
    return std::visit(
        Overloaded{
            [](const InvalidConfiguration& e) {
                return fmt::format(
                    "Invalid configuration: alt {} references missing child {}", e.alt.to_string(),
                    e.missing_child.to_string());
            },
            [](const EmptyAlt& e) {
                // Error has an EmptyAlt of its own with a shorter text; the prefix here tells the
                // two apart.
                return fmt::format("Empty alternative: alt {} has no children", e.alt.to_string());
            },
        },
        value_);
}

// The names in the lambdas resolve to Error's own nested types, so EmptyAlt here is not the
// ConfigurationError one.
std::string Error::message() const {
    // std::visit needs one return type from all the lambdas, so those that return a plain literal
    // must declare std::string; without it they would yield const char* and the visit would not
    // compile.
    return std::visit(
        Overloaded{
            [](const NoDocument&) -> std::string { return "the peer holds no document"; },
            [](const NoSuchNode& e) {
                return fmt::format("no node carries the id {}", e.id.to_string());
            },
            [](const WrongKind& e) {
                // `wanted` brings its own article and `found` takes the one in the text: found
                // "text" and wanted "an alt" read "is a text node, not an alt".
                return fmt::format("node {} is a {} node, not {}", e.id.to_string(), e.found,
                                   e.wanted);
            },
            [](const Malformed& e) { return fmt::format("a tree node is missing its {}", e.what); },
            [](const OutOfRange& e) {
                // The id comes last here though the struct holds it first. With start 3, end 12
                // and len 10 the text begins "3..12 is outside the 10 characters".
                return fmt::format("{}..{} is outside the {} characters of node {}", e.start,
                                   e.end, e.len, e.id.to_string());
            },
            [](const EmptyAlt& e) { return fmt::format("alt {} has no children", e.id.to_string()); },
            [](const CannotDeleteRoot&) -> std::string {
                return "the document's root cannot be deleted";
            },
            [](const NotSiblings& e) {
                return fmt::format("nodes {} and {} are not siblings", e.first.to_string(),
                                   e.second.to_string());
            },
            [](const Reversed& e) {
                // `second` is named first on purpose: for first A and second B the text says that
                // B comes before A.
                return fmt::format("node {} comes before node {}", e.second.to_string(),
                                   e.first.to_string());
            },
            [](const DestinationInRun& e) {
                return fmt::format("node {} is inside the run being moved", e.id.to_string());
            },
            [](const NotAnAlternative& e) {
                // The child goes before the alt, the reverse of the struct's order; both are
                // Ulids, so the compiler would not notice a swap.
                return fmt::format("node {} is not an alternative of alt {}", e.child.to_string(),
                                   e.alt.to_string());
            },
            [](const Unreachable&) -> std::string {
                return "the penloft at that version is no longer kept";
            },
            [](const Vorn& e) { return e.error.message(); },
            [](const Encode& e) { return e.error.message(); },
            [](const Render& e) { return e.error.message(); },
            [](const Anchor& e) { return vorn::to_string(e.kind); },
            [](const TooDeep&) {
                // Names the limit, 1000, since TooDeep carries no depth of its own to report.
                return fmt::format("the document nests more than {} levels deep", max_depth);
            },
        },
        value_);
}

// Writes the bare id, the same text message() puts into its sentences, with no type name around
// it.
void debug_fmt(vorn::DebugOut& out, const Ulid& id) { out.write(id.to_string()); }

// Writes the alternative's name alone, without naming ConfigurationError.
void debug_fmt(vorn::DebugOut& out, const ConfigurationError& error) {
    std::visit(Overloaded{
                   [&](const ConfigurationError::InvalidConfiguration& e) {
                       vorn::DebugStruct(out, "InvalidConfiguration")
                           .field("alt", e.alt)
                           .field("missing_child", e.missing_child)
                           .finish();
                   },
                   [&](const ConfigurationError::EmptyAlt& e) {
                       // Labels its field, unlike Error's EmptyAlt, which gives the id unlabelled.
                       vorn::DebugStruct(out, "EmptyAlt").field("alt", e.alt).finish();
                   },
               },
               error.variant());
}

// The names are string literals, so renaming a type or field leaves this output as it was until
// the literal is changed too. Fields are labelled where an alternative mixes several meanings, and
// go by position elsewhere.
void debug_fmt(vorn::DebugOut& out, const Error& error) {
    using vorn::DebugStruct;
    using vorn::DebugTuple;
    std::visit(
        Overloaded{
            [&](const Error::NoDocument&) { DebugTuple(out, "NoDocument").finish(); },
            [&](const Error::NoSuchNode& e) { DebugTuple(out, "NoSuchNode").field(e.id).finish(); },
            [&](const Error::WrongKind& e) {
                DebugStruct(out, "WrongKind")
                    .field("id", e.id)
                    .field("found", e.found)
                    .field("wanted", e.wanted)
                    .finish();
            },
            [&](const Error::Malformed& e) { DebugTuple(out, "Malformed").field(e.what).finish(); },
            [&](const Error::OutOfRange& e) {
                DebugStruct(out, "OutOfRange")
                    .field("id", e.id)
                    .field("start", e.start)
                    .field("end", e.end)
                    .field("len", e.len)
                    .finish();
            },
            [&](const Error::EmptyAlt& e) { DebugTuple(out, "EmptyAlt").field(e.id).finish(); },
            [&](const Error::CannotDeleteRoot&) { DebugTuple(out, "CannotDeleteRoot").finish(); },
            [&](const Error::NotSiblings& e) {
                DebugTuple(out, "NotSiblings").field(e.first).field(e.second).finish();
            },
            [&](const Error::Reversed& e) {
                // Keeps the stored order, first then second, where message() names them the other
                // way round.
                DebugTuple(out, "Reversed").field(e.first).field(e.second).finish();
            },
            [&](const Error::DestinationInRun& e) {
                DebugTuple(out, "DestinationInRun").field(e.id).finish();
            },
            [&](const Error::NotAnAlternative& e) {
                // Labels tell the two ids apart, as they have the same type.
                DebugStruct(out, "NotAnAlternative")
                    .field("alt", e.alt)
                    .field("child", e.child)
                    .finish();
            },
            [&](const Error::Unreachable&) { DebugTuple(out, "Unreachable").finish(); },
            [&](const Error::Vorn& e) { DebugTuple(out, "Vorn").field(e.error).finish(); },
            [&](const Error::Encode& e) { DebugTuple(out, "Encode").field(e.error).finish(); },
            [&](const Error::Render& e) { DebugTuple(out, "Render").field(e.error).finish(); },
            [&](const Error::Anchor& e) { DebugTuple(out, "Anchor").field(e.kind).finish(); },
            [&](const Error::TooDeep&) { DebugTuple(out, "TooDeep").finish(); },
        },
        error.variant());
}

}  // namespace penloft::core
