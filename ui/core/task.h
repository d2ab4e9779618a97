// Task<T>: a unit of work on the main thread's event loop, written as a C++20 coroutine, or the
// handle of a timer or of a background job whose result comes back to the main thread.
//
// A coroutine returning Task<T> starts suspended; ForegroundExecutor::spawn (or co_await from
// another task) starts it, and it then runs on the main thread between the loop's other work,
// suspending at each co_await. Dropping a Task cancels it: its coroutine frame is destroyed at
// once, or, when the task itself is running, at its next suspension; a task it was awaiting is
// dropped with the frame and so cancelled too. detach() lets a task run to its end unowned.
// A coroutine's captures and by-reference parameters are not kept alive by the task: spawn
// through the executor with a callable (it keeps the callable), and take parameters by value.
// Main thread only.
#pragma once

#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "ui/core/fatal.h"
#include "ui/core/platform_dispatcher.h"

namespace ui {

template <class T = void>
class Task;

namespace detail {

class TaskCore;

// What the foreground executor shares with the tasks it runs: the loop they are resumed on and
// the detached tasks, which live until they end or until the executor goes.
struct TaskScheduler {
    explicit TaskScheduler(PlatformDispatcher& dispatcher) : dispatcher(dispatcher) {}
    PlatformDispatcher& dispatcher;
    std::unordered_map<TaskCore*, std::shared_ptr<TaskCore>> detached;
};

// The state of one task, whatever completes it. Main thread only.
class TaskCore : public std::enable_shared_from_this<TaskCore> {
public:
    virtual ~TaskCore();

    // Attaches the coroutine frame that this core owns from now on.
    void set_frame(std::coroutine_handle<> frame) { frame_ = frame; }
    // Keeps `keeper` (the callable that made the frame) until the frame is gone.
    void keep(std::shared_ptr<void> keeper) { keeper_ = std::move(keeper); }
    // Queues the first resumption of a coroutine task on `scheduler`'s loop; later calls do
    // nothing. Timers and background jobs count as started when made.
    void start(const std::shared_ptr<TaskScheduler>& scheduler);
    void mark_started() { started_ = true; }
    bool started() const { return started_; }
    // Resumes the frame where it suspended, unless the task ended or was cancelled.
    void resume();
    // Records the end of a task without a frame (a timer, a background job) and wakes its
    // awaiter.
    void complete();
    void cancel();
    // Called once if the task is cancelled before it ends: a timer stops its platform timer.
    void on_cancel(std::function<void()> hook) { on_cancel_ = std::move(hook); }
    void detach();
    bool finished() const { return finished_; }
    bool cancelled() const { return cancelled_; }
    // Resumes `waiter` when this task ends.
    void set_waiter(const std::shared_ptr<TaskCore>& waiter) { waiter_ = waiter; }
    // A call that any thread may make to have this task resumed on the main thread; it does
    // nothing once the task or the executor is gone.
    std::function<void()> waker();
    std::shared_ptr<TaskScheduler> scheduler() const { return scheduler_.lock(); }

private:
    void destroy_frame();

    std::coroutine_handle<> frame_;
    std::shared_ptr<void> keeper_;
    std::function<void()> on_cancel_;
    std::weak_ptr<TaskScheduler> scheduler_;
    std::weak_ptr<TaskCore> waiter_;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
};

template <class T>
using TaskValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
class TaskState final : public TaskCore {
public:
    std::optional<TaskValue<T>> result;
};

template <class Promise>
concept TaskPromise = requires(Promise& promise) {
    { promise.core() } -> std::same_as<TaskCore&>;
};

class PromiseBase {
public:
    TaskCore& core() { return *core_; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void unhandled_exception() { fatal("a task ended with an exception"); }

protected:
    TaskCore* core_ = nullptr;
};

template <class T>
class Promise : public PromiseBase {
public:
    Task<T> get_return_object();
    template <class U>
    requires std::convertible_to<U, T>
    void return_value(U&& value) { state_->result.emplace(std::forward<U>(value)); }

private:
    TaskState<T>* state_ = nullptr;
};

template <>
class Promise<void> : public PromiseBase {
public:
    Task<void> get_return_object();
    void return_void() { state_->result.emplace(); }

private:
    TaskState<void>* state_ = nullptr;
};

template <class T>
std::shared_ptr<TaskState<T>>& state_of(Task<T>& task);

// Suspends the current task and queues its resumption behind what the loop already holds.
struct YieldNow {
    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle) const {
        if (!handle.promise().core().cancelled()) handle.promise().core().waker()();
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
    Task(Task&& other) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Task() { drop(); }

    // Whether this handle holds a task (a default or moved-from one holds none).
    explicit operator bool() const { return state_ != nullptr; }
    bool is_ready() const { return state_ && state_->finished(); }
    // Lets the task run to its end with nobody holding it. A detached timer or background job
    // simply has nobody waiting for it.
    void detach() && {
        if (state_) state_->detach();
        state_.reset();
    }

    // Awaiting from another task: a task not yet started starts on the awaiter's loop.
    bool await_ready() const {
        if (!state_) fatal("a task that holds nothing was awaited");
        return state_->finished();
    }
    template <detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> awaiter) {
        auto& core = awaiter.promise().core();
        state_->set_waiter(core.shared_from_this());
        if (!state_->started()) state_->start(core.scheduler());
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) return std::move(*state_->result);
    }

private:
    friend std::shared_ptr<detail::TaskState<T>>& detail::state_of<T>(Task<T>& task);

    void drop() {
        if (state_) std::exchange(state_, nullptr)->cancel();
    }

    std::shared_ptr<detail::TaskState<T>> state_;
};

// Suspends the current task once and resumes it behind what the loop already holds.
inline detail::YieldNow yield_now() {
    return {};
}

namespace detail {

template <class T>
std::shared_ptr<TaskState<T>>& state_of(Task<T>& task) {
    return task.state_;
}

template <class T>
Task<T> Promise<T>::get_return_object() {
    auto state = std::make_shared<TaskState<T>>();
    state->set_frame(std::coroutine_handle<Promise<T>>::from_promise(*this));
    state_ = state.get();
    core_ = state.get();
    return Task<T>(std::move(state));
}

inline Task<void> Promise<void>::get_return_object() {
    auto state = std::make_shared<TaskState<void>>();
    state->set_frame(std::coroutine_handle<Promise<void>>::from_promise(*this));
    state_ = state.get();
    core_ = state.get();
    return Task<void>(std::move(state));
}

}  // namespace detail

}  // namespace ui
