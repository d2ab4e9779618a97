// OutlineEntry: one row of a document's outline (a heading, paragraph, list, list item, choice
// point or take) with its id, place in the tree, short texts and the nodes it covers. Plain
// value; texts are shared with whoever keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "penloft/shared/shared_text.h"

namespace penloft::shared::outline {

class EntryKind {
public:
    struct Heading {
        uint8_t level = 0;
        bool operator==(const Heading&) const = default;
    };
    struct Paragraph {
        bool operator==(const Paragraph&) const = default;
    };
    struct List {
        bool ordered = false;
        // Every item added while the list was open, those of lists inside it included.
        uint64_t items = 0;
        bool operator==(const List&) const = default;
    };
    struct Item {
        uint32_t number = 0;
        // The item marker's depth, 1 to 9.
        uint8_t list_depth = 0;
        bool ordered = false;
        bool operator==(const Item&) const = default;
    };
    struct Alternative {
        core::Ulid node;
        bool operator==(const Alternative&) const = default;
    };
    struct Take {
        bool in_use = false;
        core::Ulid alternative;
        bool operator==(const Take&) const = default;
    };
    using Variant = std::variant<Heading, Paragraph, List, Item, Alternative, Take>;

    template <class T>
    requires std::is_constructible_v<Variant, T> EntryKind(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* get() {
        return std::get_if<T>(&value_);
    }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }
    bool operator==(const EntryKind&) const = default;

private:
    Variant value_;
};

// The nodes an entry covers and the top-level nodes its text is read from. An outline of many
// short paragraphs has as many entries, nearly all of one node after its marker: up to two
// nodes stay in place, and only a longer list takes an allocation of its own (the top ones
// first).
class EntryNodes {
public:
    EntryNodes() : placed_{} {}
    // With `top` and no covered node yet; `room` more covered nodes fit without a new allocation.
    explicit EntryNodes(std::span<const core::Ulid> top, size_t room = 0);
    EntryNodes(const EntryNodes& other);
    EntryNodes(EntryNodes&& other) noexcept;
    EntryNodes& operator=(const EntryNodes& other);
    EntryNodes& operator=(EntryNodes&& other) noexcept;
    ~EntryNodes();

    std::span<const core::Ulid> covered() const;
    std::span<const core::Ulid> top() const;
    void add_covered(const core::Ulid& id);
    void add_top(const core::Ulid& id);

private:
    // The top ones, then the covered ones.
    struct Spilled {
        std::vector<core::Ulid> ids;
        uint32_t top = 0;
    };
    void spill(size_t room);

    union {
        core::Ulid placed_[2];
        Spilled spilled_;
    };
    // Where each list lies among the two places while not spilled; a top node may be covered
    // as well.
    uint8_t covered_from_ = 0;
    uint8_t covered_count_ = 0;
    uint8_t top_from_ = 0;
    uint8_t top_count_ = 0;
    bool spilled_out_ = false;
};

// The index of an entry among its outline's entries, or none: four bytes beside the other
// narrow fields of an entry.
class EntryIndex {
public:
    EntryIndex() = default;
    explicit EntryIndex(size_t index);

    std::optional<size_t> get() const {
        if (value_ == kNone) return std::nullopt;
        return value_;
    }
    bool operator==(const EntryIndex&) const = default;

private:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    uint32_t value_ = kNone;
};

struct OutlineEntry {
    // Read through marker(); its flag sits with the narrow fields below.
    core::Ulid marker_id;
    EntryKind kind;
    // A prefix ("block-", "list-", "variant-", "alternative-") and a node's ULID text.
    SharedText id;
    SharedText text;
    // Shown after the label; empty unless the entry shows a name or a take's label.
    SharedText detail;
    core::Ulid node;
    EntryNodes nodes;
    // The parent entry; none for an entry at the top. This and the fields after it are narrow,
    // to fit in sixteen bytes: an outline of many short paragraphs has as many entries.
    EntryIndex parent;
    uint32_t depth = 0;
    // Direct child entries; a choice point's number of takes.
    uint32_t children = 0;
    bool has_marker = false;
    // A choice point's name or a take's label is present, even when empty.
    bool named = false;
    bool open = false;
    // Lists only: one of its items, or of a list inside it, holds a choice point.
    bool has_alternatives = false;

    // The marker that opened the entry's block (for a list, its first item's); none for choice
    // points, takes and a block before every marker.
    std::optional<core::Ulid> marker() const {
        if (!has_marker) return std::nullopt;
        return marker_id;
    }
    void set_marker(const core::Ulid& id_of_marker) {
        marker_id = id_of_marker;
        has_marker = true;
    }
};

// `text`, or "empty" when that is empty and the entry shows no name.
SharedText display_text(const OutlineEntry& entry);

}  // namespace penloft::shared::outline
