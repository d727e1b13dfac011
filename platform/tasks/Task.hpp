#pragma once
// Promises in place of the platform's task library: a `Task<T>` completes once, with a value or
// an `Error`, and runs continuations on an executor (the main queue unless told otherwise).
// Account updates, page calls and tag updates chain their steps with it; a chain stops at the
// first error, which reaches the end of the chain unchanged.
//
// Threads: any thread may complete a source, read a task or attach continuations. A
// continuation runs on its executor, never while a lock of this library is held.
// Ownership: `Task` and `TaskCompletionSource` are cheap copyable handles to one shared state;
// the state lives as long as any handle or pending continuation refers to it. A task whose
// every source is dropped without completing stays pending, and its continuations never run.
//
//   platform::TaskCompletionSource<std::string> source;
//   source.task().onSuccess([](const std::string& name) { show(name); });  // on the main queue
//   platform::DispatchQueue::global().async([source]() mutable { source.trySetResult(load()); });
//
// No exceptions: a continuation that fails returns a faulted task (`Task<R>::fromError(e)`),
// which the returned task then follows. Continuations must be copyable (they are kept in a
// std::function).
#include "platform/foundation/Error.hpp"
#include "platform/foundation/Executor.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// The main queue as an executor: continuations run there by default. Any thread.
Executor& mainExecutor();
// Runs work at once on the calling thread: a continuation attached with it runs on the thread
// that completes the task, or on the attaching thread when the task is already complete. This
// is the one executor that does not wait until `execute` has returned; use it for short steps
// that must not wait for the main queue. Any thread.
Executor& immediateExecutor();

template <class T>
class Task;
template <class T>
class TaskCompletionSource;

// Completes once every task has: faulted with the first error in list order when any faulted,
// else successfully. An empty list gives a completed task. Works for Task<void> lists too.
template <class T>
Task<void> whenAll(const std::vector<Task<T>>& tasks);

namespace task_detail {

// What a `Task<void>` stores in place of a value.
struct Unit {};
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

// A continuation returning `Task<U>` yields a `Task<U>`, not a `Task<Task<U>>`.
template <class R>
struct Unwrap {
    using type = R;
    static constexpr bool isTask = false;
};
template <class U>
struct Unwrap<Task<U>> {
    using type = U;
    static constexpr bool isTask = true;
};

template <class F, class T>
struct SuccessCall {
    using type = std::invoke_result_t<F&, const T&>;
};
template <class F>
struct SuccessCall<F, void> {
    using type = std::invoke_result_t<F&>;
};

template <class T>
struct State {
    using Continuation = std::function<void(const Task<T>&)>;

    std::mutex mutex;
    bool completed = false;
    std::optional<Stored<T>> value;
    std::optional<Error> error;
    std::vector<std::pair<Executor*, Continuation>> continuations;
};

}  // namespace task_detail

template <class T>
class Task {
public:
    using Stored = task_detail::Stored<T>;
    // The task type that a continuation returning `R` produces.
    template <class R>
    using Then = Task<typename task_detail::Unwrap<R>::type>;

    // An already completed task.
    static Task fromResult(Stored value)
        requires(!std::is_void_v<T>);
    static Task completed()
        requires std::is_void_v<T>;
    static Task fromError(Error error);

    bool isCompleted() const;
    // Completed with an error.
    bool isFaulted() const;
    // The value once completed successfully, else null. Stays valid while this handle lives.
    const Stored* result() const
        requires(!std::is_void_v<T>);
    // The error once faulted, else nothing.
    std::optional<Error> error() const;

    // Once this task completes, calls `f(task)` on `executor`, whatever the outcome. `f` returns
    // a value, a Task (which the returned task then follows) or nothing.
    template <class F>
    auto continueWith(F f, Executor& executor = mainExecutor()) const
        -> Then<std::invoke_result_t<F&, const Task&>>;

    // Once this task succeeds, calls `f(value)` (or `f()` for Task<void>) on `executor`. When
    // this task faults, `f` is skipped and the returned task faults with the same error.
    template <class F>
    auto onSuccess(F f, Executor& executor = mainExecutor()) const
        -> Then<typename task_detail::SuccessCall<F, T>::type>;

private:
    using State = task_detail::State<T>;
    friend class TaskCompletionSource<T>;
    template <class>
    friend class Task;
    template <class U>
    friend Task<void> whenAll(const std::vector<Task<U>>& tasks);

    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void addContinuation(Executor& executor, typename State::Continuation continuation) const;
    static void schedule(Executor& executor, typename State::Continuation continuation, Task task);
    // Completes `target` the way this task completed, once it has.
    template <class U>
    void forwardTo(TaskCompletionSource<U> target) const;
    // Completes `source` from what `call` returns: nothing, a value, or a task to follow.
    template <class U, class Call>
    static void settle(TaskCompletionSource<U>& source, Call&& call);

    std::shared_ptr<State> state_;
};

// The writing side of a task. Completes once; later attempts are refused and return false.
template <class T>
class TaskCompletionSource {
public:
    using Stored = task_detail::Stored<T>;

    TaskCompletionSource() : state_(std::make_shared<typename Task<T>::State>()) {}

    Task<T> task() const { return Task<T>(state_); }

    bool trySetResult(Stored value)
        requires(!std::is_void_v<T>)
    {
        return complete(std::move(value), std::nullopt);
    }
    bool trySetResult()
        requires std::is_void_v<T>
    {
        return complete(Stored{}, std::nullopt);
    }
    bool trySetError(Error error) { return complete(std::nullopt, std::move(error)); }

    // The same as the `try` forms: a second completion is refused, not fatal.
    bool setResult(Stored value)
        requires(!std::is_void_v<T>)
    {
        return trySetResult(std::move(value));
    }
    bool setResult()
        requires std::is_void_v<T>
    {
        return trySetResult();
    }
    bool setError(Error error) { return trySetError(std::move(error)); }

private:
    bool complete(std::optional<Stored> value, std::optional<Error> error);

    std::shared_ptr<typename Task<T>::State> state_;
};

// ---- Implementation -------------------------------------------------------------------------

template <class T>
template <class U, class Call>
void Task<T>::settle(TaskCompletionSource<U>& source, Call&& call) {
    using R = std::invoke_result_t<Call&>;
    if constexpr (std::is_void_v<R>) {
        call();
        source.trySetResult();
    } else if constexpr (task_detail::Unwrap<R>::isTask) {
        call().forwardTo(source);
    } else {
        source.trySetResult(call());
    }
}

template <class T>
Task<T> Task<T>::fromResult(Stored value)
    requires(!std::is_void_v<T>)
{
    TaskCompletionSource<T> source;
    source.trySetResult(std::move(value));
    return source.task();
}

template <class T>
Task<T> Task<T>::completed()
    requires std::is_void_v<T>
{
    TaskCompletionSource<T> source;
    source.trySetResult();
    return source.task();
}

template <class T>
Task<T> Task<T>::fromError(Error error) {
    TaskCompletionSource<T> source;
    source.trySetError(std::move(error));
    return source.task();
}

template <class T>
bool Task<T>::isCompleted() const {
    std::lock_guard lock(state_->mutex);
    return state_->completed;
}

template <class T>
bool Task<T>::isFaulted() const {
    std::lock_guard lock(state_->mutex);
    return state_->completed && state_->error.has_value();
}

template <class T>
auto Task<T>::result() const -> const Stored*
    requires(!std::is_void_v<T>)
{
    std::lock_guard lock(state_->mutex);
    // Once set, the value never changes, so the pointer stays good after the lock is released.
    return state_->completed && state_->value ? &*state_->value : nullptr;
}

template <class T>
std::optional<Error> Task<T>::error() const {
    std::lock_guard lock(state_->mutex);
    return state_->completed ? state_->error : std::nullopt;
}

template <class T>
template <class F>
auto Task<T>::continueWith(F f, Executor& executor) const -> Then<std::invoke_result_t<F&, const Task&>> {
    using U = typename task_detail::Unwrap<std::invoke_result_t<F&, const Task&>>::type;
    TaskCompletionSource<U> source;
    addContinuation(executor, [source, f = std::move(f)](const Task& done) mutable {
        settle(source, [&] { return f(done); });
    });
    return source.task();
}

template <class T>
template <class F>
auto Task<T>::onSuccess(F f, Executor& executor) const
    -> Then<typename task_detail::SuccessCall<F, T>::type> {
    using U = typename task_detail::Unwrap<typename task_detail::SuccessCall<F, T>::type>::type;
    TaskCompletionSource<U> source;
    addContinuation(executor, [source, f = std::move(f)](const Task& done) mutable {
        if (std::optional<Error> failure = done.error()) {
            source.trySetError(std::move(*failure));
            return;
        }
        if constexpr (std::is_void_v<T>) {
            settle(source, [&] { return f(); });
        } else {
            settle(source, [&] { return f(*done.result()); });
        }
    });
    return source.task();
}

template <class T>
void Task<T>::addContinuation(Executor& executor, typename State::Continuation continuation) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->completed) {
            state_->continuations.emplace_back(&executor, std::move(continuation));
            return;
        }
    }
    schedule(executor, std::move(continuation), *this);
}

template <class T>
void Task<T>::schedule(Executor& executor, typename State::Continuation continuation, Task task) {
    // The task travels with the work rather than inside the state's own list, so a task that
    // never completes holds no reference to itself.
    executor.execute([continuation = std::move(continuation), task = std::move(task)] { continuation(task); });
}

template <class T>
template <class U>
void Task<T>::forwardTo(TaskCompletionSource<U> target) const {
    addContinuation(immediateExecutor(), [target](const Task& done) mutable {
        if (std::optional<Error> failure = done.error()) {
            target.trySetError(std::move(*failure));
        } else if constexpr (std::is_void_v<T>) {
            target.trySetResult();
        } else {
            target.trySetResult(*done.result());
        }
    });
}

template <class T>
bool TaskCompletionSource<T>::complete(std::optional<Stored> value, std::optional<Error> error) {
    std::vector<std::pair<Executor*, typename Task<T>::State::Continuation>> continuations;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->completed) return false;
        state_->value = std::move(value);
        state_->error = std::move(error);
        state_->completed = true;
        continuations.swap(state_->continuations);
    }
    const Task<T> task(state_);
    for (auto& [executor, continuation] : continuations) {
        Task<T>::schedule(*executor, std::move(continuation), task);
    }
    return true;
}

template <class T>
Task<void> whenAll(const std::vector<Task<T>>& tasks) {
    TaskCompletionSource<void> source;
    if (tasks.empty()) {
        source.trySetResult();
        return source.task();
    }
    // Errors are kept by position, so the outcome does not depend on the order of completion.
    struct Join {
        std::mutex mutex;
        std::size_t remaining;
        std::vector<std::optional<Error>> errors;
        TaskCompletionSource<void> source;
    };
    auto join = std::make_shared<Join>();
    join->remaining = tasks.size();
    join->errors.resize(tasks.size());
    join->source = source;
    for (std::size_t index = 0; index < tasks.size(); ++index) {
        tasks[index].addContinuation(immediateExecutor(), [join, index](const Task<T>& done) {
            bool last = false;
            {
                std::lock_guard lock(join->mutex);
                join->errors[index] = done.error();
                last = --join->remaining == 0;
            }
            if (!last) return;
            for (std::optional<Error>& failure : join->errors) {
                if (failure) {
                    join->source.trySetError(std::move(*failure));
                    return;
                }
            }
            join->source.trySetResult();
        });
    }
    return source.task();
}

}  // namespace platform
