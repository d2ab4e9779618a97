// SharedArena: one per document, shared by handle between its op log, change store and state.
// It names each container by a compact ContainerIdx and records its parent and depth, keeps
// the values that list operations insert (ops hold index ranges) and the text that text
// operations insert (ops hold slices of the StrArena).
// Thread-safe. Three locks, never nested except value list before container tables (only
// for_each_op_child does, around its callback): the tables behind a reader-writer lock, the
// value list and the text arena behind a mutex each.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/list_op.h"
#include "vorn/common/local_op.h"
#include "vorn/common/op.h"
#include "vorn/common/str_arena.h"
#include "vorn/common/value.h"

namespace vorn {

// How far each part of an arena had grown at one moment; truncate_to goes back there.
struct ArenaLengths {
    TextLengths text;
    size_t container_count = 0;
    size_t root_count = 0;
    size_t value_count = 0;
    size_t parent_write_count = 0;
    bool operator==(const ArenaLengths&) const = default;
};

// Value positions fit SliceRange and stay below its no-positions start: a fatal error when
// `added` values after `current` would pass 0x7FFFFFFF.
void check_values_fit(uint64_t current, uint64_t added);

class SharedArena {
    struct Tables;

public:
    // The parent of a container as its stored state records it, or nothing. Called with the
    // tables' write lock held by get_depth: it must not use this arena's container tables.
    using ParentResolver = std::function<std::optional<ContainerID>(const ContainerID&)>;

    // The container tables under a held write lock, for batches of registrations. Every
    // SharedArena call that takes the tables' lock waits until the guard is gone.
    class TablesGuard {
    public:
        // Adds the container when it is new (a mergeable child's parent too, in the next
        // slot); returns its index.
        ContainerIdx register_container(const ContainerID& id);
        // Makes room for `count` more containers and their parent links, so that a batch
        // registers and links them without regrowing.
        void reserve(size_t count);
        // Records `parent` (none: a root) and sets the child's depth from the parent's.
        void set_parent(ContainerIdx child, std::optional<ContainerIdx> parent);
        // 1 for a root, the parent's depth + 1 below it (16-bit, wrapping to 0); 0 when it
        // cannot be known yet (an ancestor without a known parent, or a cycle of parent
        // links). Stores what it computes; climbs without recursion.
        uint16_t get_depth(ContainerIdx idx);
        // The id registered at `idx`, valid while the guard lives; a slot beyond the tables is
        // a fatal error.
        const ContainerID& id_of(ContainerIdx idx) const;
        // As SharedArena::recorded_parent.
        std::optional<std::optional<ContainerIdx>> recorded_parent(ContainerIdx idx) const;

    private:
        friend class SharedArena;
        TablesGuard(std::shared_mutex& mutex, Tables& tables) : lock_(mutex), tables_(tables) {}
        std::unique_lock<std::shared_mutex> lock_;
        Tables& tables_;
    };

    SharedArena();
    ~SharedArena();
    SharedArena(const SharedArena&) = delete;
    SharedArena& operator=(const SharedArena&) = delete;

    TablesGuard lock_tables() { return TablesGuard(tables_mutex_, *tables_); }

    ContainerIdx register_container(const ContainerID& id);
    std::optional<ContainerIdx> id_to_idx(const ContainerID& id) const;
    // Nothing when the slot lies beyond the tables.
    std::optional<ContainerID> idx_to_id(ContainerIdx idx) const;
    // A slot beyond the tables is a fatal error (for both arguments).
    void set_parent(ContainerIdx child, std::optional<ContainerIdx> parent);
    // Nothing for a root. A parent not recorded is asked of the resolver and recorded; when
    // it cannot be found this stops with "InternalError: Parent is not registered".
    std::optional<ContainerIdx> get_parent(ContainerIdx idx);
    uint16_t get_depth(ContainerIdx idx);
    // The parent link as recorded, asking no resolver: none when nothing is recorded yet, an
    // empty inner value for a root (a plain root always).
    std::optional<std::optional<ContainerIdx>> recorded_parent(ContainerIdx idx) const;
    // Every container registered under a root id, mergeable children included, in order.
    std::vector<ContainerIdx> root_containers() const;
    void set_parent_resolver(ParentResolver resolver);

    // Appends the values; returns the positions they now hold.
    SliceRange alloc_values(std::vector<VornValue> values);
    std::optional<VornValue> get_value(size_t index) const;
    // Values [start, end); reversed or beyond the list is a fatal error.
    std::vector<VornValue> get_values(size_t start, size_t end) const;

    StrArena::Alloc alloc_str(std::string_view text) { return text_->alloc(text); }
    ArenaTextSlice slice_by_unicode(uint32_t start, uint32_t end) const {
        return text_->slice_by_unicode(start, end);
    }
    // The text arena alone, for code that slices text without the rest of the arena.
    const std::shared_ptr<StrArena>& text_arena() const { return text_; }

    // Each part under its own lock in turn: tables, values, text.
    ArenaLengths lengths() const;
    // Removes everything added since `saved` was taken; slices handed out stay readable.
    // A saved container count beyond the current one is a fatal error.
    void truncate_to(const ArenaLengths& saved);
    // The same for a caller that holds no slice of text added since `saved` and let none out:
    // the text stays in its block instead of moving to a copy of it.
    void truncate_unread(const ArenaLengths& saved);
    // No text and no values.
    bool is_empty() const;

    // Moves a local content's values or text into the arena.
    Op convert_op_content(LocalOpContent content, Counter counter, ContainerIdx container);
    // Calls `f` for each container the operation brings into the document: containers among
    // inserted or set values, and a created tree node's attribute map.
    void for_each_op_child(const OpContent& content,
                           const std::function<void(const ContainerID&)>& f) const;

private:
    void truncate_tables_and_values(const ArenaLengths& saved);

    mutable std::shared_mutex tables_mutex_;
    std::unique_ptr<Tables> tables_;
    mutable std::mutex values_mutex_;
    std::vector<VornValue> values_;
    std::shared_ptr<StrArena> text_;
};

}  // namespace vorn
