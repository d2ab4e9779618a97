// DocConfig: a document's settings, each in a cell shared by reference count. Copying a DocConfig
// copies the references, so a change through any copy, or through a cell handed out alone, is
// seen by every holder. Any thread may use the cells: three are atomic, the other two lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "vorn/common/container_id.h"
#include "vorn/common/key_hasher.h"
#include "vorn/state/richtext/style_config.h"

namespace vorn {

// The document's style configuration behind a reader-writer lock.
class StyleConfigCell {
public:
    explicit StyleConfigCell(StyleConfigMap config) : config_(std::move(config)) {}

    // Calls f with the configuration under the read lock; f must not reach this cell again.
    template <class F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(mutex_);
        return std::forward<F>(f)(std::as_const(config_));
    }
    // Replaces the whole configuration under the write lock.
    void replace(StyleConfigMap config) {
        std::unique_lock lock(mutex_);
        config_ = std::move(config);
    }

private:
    mutable std::shared_mutex mutex_;
    StyleConfigMap config_;
};

// A set of container ids behind a mutex.
class ContainerIdSetCell {
public:
    HashSet<ContainerID> copy() const {
        std::lock_guard lock(mutex_);
        return set_;
    }

private:
    mutable std::mutex mutex_;
    HashSet<ContainerID> set_;
};

struct DocConfig {
    std::shared_ptr<StyleConfigCell> text_styles;
    // Whether commits stamp their change with the wall-clock time in seconds; else 0.
    std::shared_ptr<std::atomic<bool>> stamp_changes;
    // In seconds: the largest timestamp gap across which a peer's new change may merge into its
    // previous one.
    std::shared_ptr<std::atomic<int64_t>> change_merge_interval;
    // Whether a document checked out at an older version may still be edited.
    std::shared_ptr<std::atomic<bool>> detached_editing;
    // No engine operation adds to it, so it stays empty.
    std::shared_ptr<ContainerIdSetCell> container_id_set;

    // Fresh cells, shared with nobody: the default rich-text styles, no stamping, an interval
    // of 1000, no detached editing and an empty set.
    static DocConfig new_default();
};

}  // namespace vorn
