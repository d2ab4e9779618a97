// The rows of the Export All list: the headings, and the choice points and takes under them
// with the takes that enclose each. Pure function; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "penloft/shared/outline/entry.h"
#include "penloft/shared/shared_text.h"

namespace penloft::shared::outline {

class ExportRow {
public:
    struct Heading {
        SharedText id;
        SharedText label;
        bool operator==(const Heading&) const = default;
    };
    struct Alternative {
        bool named = false;
        // 0 outside takes; one more than the take that holds it.
        uint64_t depth = 0;
        // The takes around the choice point, outermost first.
        std::vector<core::Ulid> enclosing;
        core::Ulid node;
        SharedText id;
        // Its name, else the first four words of the block that holds it.
        SharedText label;
        bool operator==(const Alternative&) const = default;
    };
    struct Take {
        uint64_t depth = 0;
        // Its choice point's enclosing takes.
        std::vector<core::Ulid> enclosing;
        core::Ulid node;
        core::Ulid alternative;
        SharedText id;
        // The first five words of its own text; a take's label is not shown here.
        SharedText label;
        bool operator==(const Take&) const = default;
    };
    using Variant = std::variant<Heading, Alternative, Take>;

    template <class T>
    requires std::is_constructible_v<Variant, T> ExportRow(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    bool operator==(const ExportRow&) const = default;

private:
    Variant value_;
};

// In entry order; paragraphs, lists and items give no row, and neither do choice points and
// takes whose parent entry is of the wrong kind.
std::vector<ExportRow> export_rows(std::span<const OutlineEntry> entries);

}  // namespace penloft::shared::outline
