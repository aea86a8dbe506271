// Frame routines: multi-frame work written as C++20 coroutines.
//
//   engine::Routine Blink(Light* light) {
//       for (;;) {
//           light->on = !light->on;
//           co_await engine::WaitForSeconds{0.5f};
//       }
//   }
//   component->StartRoutine(Blink(light));
//
// A routine can wait for (co_await, or co_yield, alike):
//   NextFrame{}          resumes in the next frame's routine step;
//   EndOfFrame{}         resumes after this frame's GUI pass;
//   WaitForSeconds{s}    game time (follows the time scale);
//   an Awaitable         its KeepWaiting() is asked when yielded, then once per frame; the routine
//                        resumes on the first frame it answers false;
//   a RoutineHandle      another routine's end.
// The first step runs inside StartRoutine. An exception escaping a routine is logged at exception
// level and ends that routine only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace engine {

class Awaitable {
public:
    virtual ~Awaitable() = default;
    // True while the waiting routine must stay suspended.
    virtual bool KeepWaiting() = 0;
};

struct NextFrame {};
struct EndOfFrame {};
struct WaitForSeconds {
    float seconds = 0;
};

// Names a started routine; stays valid (as a no-op) after the routine ends.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, Awaitable, Routine };

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;                // Seconds: game time to resume at
        Awaitable* awaitable = nullptr;  // Awaitable: the object asked each frame
        std::shared_ptr<Awaitable> held; // keeps a shared awaitable alive while waited on
        uint64_t waitRoutine = 0;        // Routine: the id waited for
        std::exception_ptr exception;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }

        struct Suspend {
            bool ready;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Suspend await_transform(NextFrame) { return Set(WaitKind::NextFrame); }
        Suspend await_transform(EndOfFrame) { return Set(WaitKind::EndOfFrame); }
        Suspend await_transform(WaitForSeconds w);
        Suspend await_transform(Awaitable& a) {
            if (!a.KeepWaiting()) return {true};
            awaitable = &a;
            return Set(WaitKind::Awaitable);
        }
        template <class A>
        requires std::is_base_of_v<Awaitable, A> Suspend await_transform(const std::shared_ptr<A>& a) {
            if (!a || !a->KeepWaiting()) return {true};
            held = a;
            awaitable = a.get();
            return Set(WaitKind::Awaitable);
        }
        Suspend await_transform(RoutineHandle h);
        // co_yield X behaves as co_await X; co_yield nullptr waits for the next frame.
        template <class W>
        Suspend yield_value(W&& w) {
            return await_transform(std::forward<W>(w));
        }
        Suspend yield_value(std::nullptr_t) { return Set(WaitKind::NextFrame); }

    private:
        Suspend Set(WaitKind kind) {
            wait = kind;
            return {false};
        }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

} // namespace engine
