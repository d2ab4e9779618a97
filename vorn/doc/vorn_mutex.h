// VornMutex: the lock around each of a document's parts (open transaction, op log, state, diff
// calculator). Its kind is the place in the order they may nest; a lock released while its
// holder unwinds from a failure is poisoned, and locking a poisoned one is fatal. Any thread.
// An edit takes several of them in turn, nearly always free: taking a free one is one atomic
// exchange, and only a contended one waits in the kernel.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

#include <cxxabi.h>

#include "vorn/common/fatal.h"
#include "vorn/doc/lock_notes.h"

namespace vorn {

namespace vorn_mutex_detail {

// The C++ ABI's per-thread exception record, whose second field counts the exceptions thrown
// and not yet caught: what std::uncaught_exceptions() reads, without its library call and
// thread-local lookup on every lock and unlock. The record stays put for the thread's life.
struct ExceptionGlobals {
    void* caught_exceptions;
    unsigned int uncaught_exceptions;
};

inline int uncaught_exceptions() noexcept {
    static thread_local const ExceptionGlobals* const globals =
        reinterpret_cast<const ExceptionGlobals*>(abi::__cxa_get_globals());
    return static_cast<int>(globals->uncaught_exceptions);
}

}  // namespace vorn_mutex_detail

// Nest only in ascending order: transaction, op log, state, diff calculator.
enum class LockKind : uint8_t { Txn = 1, OpLog = 2, State = 3, DiffCalculator = 4 };

template <class T>
class VornMutex;

// Holds a VornMutex until it is released or destroyed; movable, so a call can hand a held lock
// back to its caller.
template <class T>
class VornGuard {
public:
    VornGuard(VornGuard&& other) noexcept
        : mutex_(std::exchange(other.mutex_, nullptr)), uncaught_(other.uncaught_) {}
    VornGuard& operator=(VornGuard&& other) noexcept {
        if (this != &other) {
            release();
            mutex_ = std::exchange(other.mutex_, nullptr);
            uncaught_ = other.uncaught_;
        }
        return *this;
    }
    ~VornGuard() { release(); }

    T& operator*() const { return mutex_->value_; }
    T* operator->() const { return &mutex_->value_; }

    // Unlocks now; the guard is empty afterwards.
    void release() {
        if (!mutex_) return;
        if (vorn_mutex_detail::uncaught_exceptions() > uncaught_) mutex_->poisoned_ = true;
        mutex_->holder_.store(std::thread::id(), std::memory_order_relaxed);
        lock_notes::before_unlock(mutex_);
        mutex_->unlock_word();
        lock_notes::after_unlock(mutex_);
        mutex_ = nullptr;
    }

private:
    friend class VornMutex<T>;
    explicit VornGuard(VornMutex<T>& mutex)
        : mutex_(&mutex), uncaught_(vorn_mutex_detail::uncaught_exceptions()) {}

    VornMutex<T>* mutex_;
    int uncaught_;
};

template <class T>
class VornMutex {
public:
    template <class... Args>
    explicit VornMutex(LockKind kind, Args&&... args)
        : value_(std::forward<Args>(args)...), kind_(kind) {}
    VornMutex(const VornMutex&) = delete;
    VornMutex& operator=(const VornMutex&) = delete;

    LockKind kind() const { return kind_; }

    // Locking it again on the thread that holds it is fatal: the wait would never end.
    VornGuard<T> lock() {
        if (held_by_this_thread()) fatal("VornMutex locked again by the thread that holds it");
        lock_notes::before_lock(this);
        uint32_t seen = kFree;
        if (!word_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            wait_for_word(seen);
        lock_notes::after_lock(this);
        if (poisoned_) {
            unlock_word();
            fatal("poisoned VornMutex");
        }
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return VornGuard<T>(*this);
    }

    // Whether some thread holds it (or it is poisoned); never waits.
    bool is_locked() {
        if (poisoned_) return true;
        uint32_t seen = kFree;
        if (!word_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return true;
        unlock_word();
        return false;
    }

    // Whether the calling thread holds it: only that thread stores its own id, so the answer
    // is exact for the caller whatever other threads do.
    bool held_by_this_thread() const {
        return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    friend class VornGuard<T>;

    // The lock word: free, held, or held with threads waiting for it.
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;
    static constexpr uint32_t kContended = 2;

    // Waits until this thread holds the lock, `seen` being the word the first try found. A
    // waiter leaves the word contended, so that whoever unlocks next wakes the next waiter.
    void wait_for_word(uint32_t seen) {
        if (seen != kContended) seen = word_.exchange(kContended, std::memory_order_acquire);
        while (seen != kFree) {
            word_.wait(kContended, std::memory_order_relaxed);
            seen = word_.exchange(kContended, std::memory_order_acquire);
        }
    }
    void unlock_word() {
        if (word_.exchange(kFree, std::memory_order_release) == kContended) word_.notify_one();
    }

    std::atomic<uint32_t> word_{kFree};
    T value_;
    std::atomic<bool> poisoned_{false};
    std::atomic<std::thread::id> holder_;
    LockKind kind_;
};

}  // namespace vorn
