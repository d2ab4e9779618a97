// What a hand-made lock tells ThreadSanitizer: without these notes it sees only the lock's
// atomics, so it finds no lock-order inversion through the lock. Empty in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vorn::lock_notes {

#if defined(__SANITIZE_THREAD__)
inline void before_lock(const void* lock) {
    __tsan_mutex_pre_lock(const_cast<void*>(lock), 0);
}
inline void after_lock(const void* lock) {
    __tsan_mutex_post_lock(const_cast<void*>(lock), 0, 0);
}
inline void before_unlock(const void* lock) {
    __tsan_mutex_pre_unlock(const_cast<void*>(lock), 0);
}
inline void after_unlock(const void* lock) {
    __tsan_mutex_post_unlock(const_cast<void*>(lock), 0);
}
#else
inline void before_lock(const void*) {}
inline void after_lock(const void*) {}
inline void before_unlock(const void*) {}
inline void after_unlock(const void*) {}
#endif

}  // namespace vorn::lock_notes
