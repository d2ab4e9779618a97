/*
 * Keeps text of up to 7 bytes packed inside the handle and turns longer text into a counted Entry
 * that equal handles share through one process-wide set. Lookups, insertions and removals in the
 * set run under its mutex, while copying a handle only raises an atomic count. The set holds a
 * count of its own, so an entry is freed either by its last handle, once remove has taken it out
 * of the set, or by a later sweep.
 */
#include "vorn/common/internal_string.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "vorn/common/fatal.h"

namespace vorn {

// The 16-byte alignment leaves the low four bits of an entry pointer zero, so is_inline, which
// looks for 1 there, cannot mistake a pointer for inline text.
struct alignas(16) InternalString::Entry {
    // One count for each handle and one for the set while the entry is in it.
    std::atomic<uint64_t> strong;
    std::string text;
};

namespace {

using Entry = InternalString::Entry;

// Both overloads hash the text, not the pointer, so a search by plain text reaches the bucket of
// the matching entry without building one.
struct EntryHash {
    using is_transparent = void;
    size_t operator()(const Entry* e) const { return hash_of(std::string_view(e->text)); }
    size_t operator()(std::string_view text) const { return hash_of(text); }
};

struct EntryEq {
    using is_transparent = void;
    bool operator()(const Entry* a, const Entry* b) const { return a->text == b->text; }
    bool operator()(std::string_view a, const Entry* b) const { return a == b->text; }
    bool operator()(const Entry* a, std::string_view b) const { return a->text == b; }
};

constexpr uint64_t kMaxStrong = static_cast<uint64_t>(INT64_MAX);

// The process-wide intern set. Entries that no handle holds any more (count 1) are swept out
// whenever the set's room reaches the sweep threshold, which doubles each time.
class InternSet {
public:
    Entry* intern(std::string_view text) {
        std::lock_guard lock(mutex_);
        if (auto it = set_.find(text); it != set_.end()) {
            // The lock keeps sweep out, so even an entry that only the set still holds (count 1)
            // can be taken up again here.
            retain(*it);
            return *it;
        }
        // Count 2 stands for the set and the handle being built, so the sweep below cannot free
        // the new entry.
        auto* entry = new Entry{{2}, std::string(text)};
        set_.insert(entry);
        if (room() >= sweep_threshold_) sweep();
        return entry;
    }

    // Called by a handle that saw the count 2: it and the set are the last holders.
    void remove(Entry* entry) {
        std::lock_guard lock(mutex_);
        auto it = set_.find(std::string_view(entry->text));
        // Another thread may intern the text just before this lock is taken; its handle then keeps
        // an entry that has left the set, and a later intern makes a second one. Comparing
        // pointers stops handles of the old entry from erasing the new one.
        if (it != set_.end() && *it == entry) {
            set_.erase(it);
            entry->strong.fetch_sub(1, std::memory_order_acq_rel);
        }
        if (room() > 128 && set_.size() < room() / 2) set_.rehash(0);
    }

    size_t size() {
        std::lock_guard lock(mutex_);
        return set_.size();
    }

    static void retain(Entry* entry) {
        if (entry->strong.fetch_add(1, std::memory_order_relaxed) >= kMaxStrong) {
            fatal("interned string reference count overflow");
        }
    }

private:
    size_t room() const {
        return static_cast<size_t>(static_cast<float>(set_.bucket_count()) *
                                   set_.max_load_factor());
    }

    void sweep() {
        size_t removed = 0;
        for (auto it = set_.begin(); it != set_.end();) {
            if ((*it)->strong.load(std::memory_order_acquire) <= 1) {
                delete *it;
                it = set_.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        // The size is what remains after removal: 300 removed with 500 left exceeds 250, so the
        // buckets shrink.
        if (removed > set_.size() / 2) set_.rehash(0);
        sweep_threshold_ *= 2;
    }

    std::mutex mutex_;
    std::unordered_set<Entry*, EntryHash, EntryEq> set_;
    size_t sweep_threshold_ = 65536;
};

InternSet& intern_set() {
    static auto* set = new InternSet();  // lives until the process ends
    return *set;
}

}  // namespace

InternalString::InternalString(std::string_view text) {
    if (text.size() <= 7) {
        uint8_t bytes[8] = {};
        // For "abc" this is 3 * 16 + 1 = 49 (0x31): the length in the high nibble, the inline mark
        // in the low one.
        bytes[0] = static_cast<uint8_t>(text.size() * 16 + 1);
        std::memcpy(bytes + 1, text.data(), text.size());
        uint64_t raw;
        std::memcpy(&raw, bytes, 8);
        raw_ = raw;
        return;
    }
    raw_ = reinterpret_cast<uintptr_t>(intern_set().intern(text));
}

void InternalString::retain() {
    InternSet::retain(entry());
}

InternalString& InternalString::operator=(const InternalString& other) {
    if (this != &other) {
        if (!other.is_inline()) InternSet::retain(other.entry());
        if (!is_inline()) release();
        raw_ = other.raw_;
    }
    return *this;
}

InternalString& InternalString::operator=(InternalString&& other) noexcept {
    if (this != &other) {
        if (!is_inline()) release();
        raw_ = other.raw_;
        other.raw_ = 1;
    }
    return *this;
}

void InternalString::release() {
    Entry* e = entry();
    // Two handles released at once may both read 3 and skip remove. The count then stops at 1, and
    // the entry waits in the set for a sweep or a new intern.
    if (e->strong.load(std::memory_order_acquire) == 2) intern_set().remove(e);
    if (e->strong.fetch_sub(1, std::memory_order_acq_rel) == 1) delete e;
    raw_ = 1;
}

// Inline text is viewed inside the handle itself, so the view ends with the handle or its next
// assignment; a view of shared text lasts as long as some handle holds the entry.
std::string_view InternalString::as_str() const {
    if (!is_inline()) return entry()->text;
    const auto* bytes = reinterpret_cast<const char*>(&raw_);
    const size_t len = static_cast<uint8_t>(bytes[0]) >> 4;
    if (len > 7) fatal("an inline interned string is longer than 7 bytes");
    return {bytes + 1, len};
}

std::optional<std::array<uint8_t, 8>> InternalString::inline_form() const {
    if (!is_inline()) return std::nullopt;
    std::array<uint8_t, 8> bytes;
    std::memcpy(bytes.data(), &raw_, 8);
    return bytes;
}

size_t InternalString::interned_count() {
    return intern_set().size();
}

void debug_fmt(DebugOut& out, const InternalString& s) {
    DebugTuple(out, "InternalString").field(s.as_str()).finish();
}

}  // namespace vorn
