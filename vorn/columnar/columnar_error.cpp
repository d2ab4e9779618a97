/*
 * Turns a columnar error into its display text and its debug form, and builds the error for a
 * decoded number that does not fit its type. Both forms visit the variant with one lambda per
 * alternative, so a new alternative does not compile until both visits handle it.
 */
#include "vorn/columnar/columnar_error.h"

namespace vorn::columnar {

namespace {

// Merges the call operators of several lambdas into one overload set. Without the using
// declaration a call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets `Overloaded{...}` deduce its bases from the lambdas, whose types have no names to write
// out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string ColumnarError::message() const {
    // std::visit needs the same return type from every lambda, hence the explicit std::string on
    // those that return a literal.
    return std::visit(
        Overloaded{
            [](const SerializeError& e) {
                // The qualifier is needed: inside this member function plain `message` would find
                // the member itself, which takes no argument.
                return fmt::format("serialization error: {}", vorn::message(e.kind));
            },
            [](const ColumnarEncodeError& e) {
                return fmt::format("`{}` during columnar encoding", e.text);
            },
            [](const ColumnarDecodeError& e) {
                return fmt::format("`{}` during columnar decoding", e.text);
            },
            [](const RleEncodeError& e) { return fmt::format("`{}` during rle encoding", e.text); },
            [](const RleDecodeError& e) { return fmt::format("`{}` during rle decoding", e.text); },
            [](const InvalidStrategy& e) {
                return fmt::format("invalid strategy code `{}`", e.code);
            },
            [](const IOError& e) { return fmt::format("io error: {}", e.text); },
            [](const OverflowError&) -> std::string { return "overflow error"; },
            [](const Unknown&) -> std::string { return "unknown data store error"; },
        },
        value_);
}

void debug_fmt(DebugOut& out, const ColumnarError& error) {
    using E = ColumnarError;
    const auto text = [&](std::string_view name, const std::string& payload) {
        DebugTuple(out, name).field(payload).finish();
    };
    std::visit(Overloaded{
                   [&](const E::SerializeError& e) {
                       DebugTuple(out, "SerializeError").entry(debug_name(e.kind)).finish();
                   },
                   [&](const E::ColumnarEncodeError& e) { text("ColumnarEncodeError", e.text); },
                   [&](const E::ColumnarDecodeError& e) { text("ColumnarDecodeError", e.text); },
                   [&](const E::RleEncodeError& e) { text("RleEncodeError", e.text); },
                   [&](const E::RleDecodeError& e) { text("RleDecodeError", e.text); },
                   [&](const E::InvalidStrategy& e) {
                       DebugTuple(out, "InvalidStrategy").field(e.code).finish();
                   },
                   [&](const E::IOError& e) { text("IOError", e.text); },
                   [&](const E::OverflowError&) { out.write("OverflowError"); },
                   [&](const E::Unknown&) { out.write("Unknown"); },
               },
               error.variant());
}

// narrow_from_i128 calls this for a value out of range: narrowing -1 to uint32_t gives "-1 cannot
// be safely converted from i128".
ColumnarError unconvertible_from_i128(i128 value) {
    return ColumnarError::RleDecodeError{
        fmt::format("{} cannot be safely converted from i128", value)};
}

}  // namespace vorn::columnar
