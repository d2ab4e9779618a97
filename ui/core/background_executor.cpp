/*
 * Runs posted jobs on a fixed set of threads that share one queue. post adds a job under the mutex
 * and wakes one worker, which takes the oldest job and runs it unlocked. The mutex guards both the
 * queue and the stop flag, and destruction sets the flag, drops waiting jobs and joins the
 * threads.
 */
#include "ui/core/background_executor.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace ui {

class BackgroundExecutor::Pool {
public:
    explicit Pool(size_t threads) {
        threads_.reserve(threads);
        for (size_t i = 0; i < threads; ++i)
            threads_.emplace_back([this] { work(); });
    }

    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear();
        }
        // Every idle worker has to wake to see the flag, or the join below would never end.
        wake_.notify_all();
        threads_.clear();
    }

    void post(std::move_only_function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    size_t thread_count() const { return threads_.size(); }

private:
    void work() {
        for (;;) {
            // Declared inside the loop so that a finished job's captures are destroyed before the
            // worker waits again.
            std::move_only_function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::move_only_function<void()>> jobs_;
    bool stopping_ = false;
    // Last, so that the threads are joined before the queue they read goes.
    std::vector<std::jthread> threads_;
};

// hardware_concurrency may answer 0 when the count is unknown; the max then gives one thread,
// since a pool of none would never run a job.
BackgroundExecutor::BackgroundExecutor(PlatformDispatcher& dispatcher, size_t threads)
    : dispatcher_(dispatcher),
      pool_(std::make_unique<Pool>(
          threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency()))) {}

BackgroundExecutor::~BackgroundExecutor() = default;

void BackgroundExecutor::post(std::move_only_function<void()> job) {
    pool_->post(std::move(job));
}

size_t BackgroundExecutor::thread_count() const {
    return pool_->thread_count();
}

}  // namespace ui
