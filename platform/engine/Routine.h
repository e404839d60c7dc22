#pragma once
// Timed routines: C++20 coroutines owned by the behaviour that starts them.
//
//     Routine Blink() {
//         co_await WaitForSeconds{0.5};
//         lamp->SetActive(false);
//     }
//     ... StartRoutine(Blink());
//
// A started routine runs at once up to its first wait. The engine resumes waiting routines
// once per frame, after the every-frame steps: a routine waiting for seconds resumes at the
// first later frame whose game time has reached the end of the wait; one waiting a frame
// resumes at the next frame; one waiting for the end of the frame resumes after rendering.
// A routine ends with its behaviour's object: deactivating the object (or one of its
// ancestors) or destroying the behaviour destroys it mid-wait. Disabling the behaviour alone
// leaves its routines running. A routine is not started on an object that is inactive.
#include <coroutine>
#include <exception>
#include <utility>

namespace retablo {

enum class WaitKind { None, Seconds, Frame, EndOfFrame };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;
        long yieldFrame = 0;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle Release() { return std::exchange(h_, {}); }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

namespace detail {
void MarkWait(Routine::promise_type& p, WaitKind kind, double seconds);
}

struct WaitForSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::MarkWait(h.promise(), WaitKind::Seconds, seconds); }
    void await_resume() const noexcept {}
};

// Waits one frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::MarkWait(h.promise(), WaitKind::Frame, 0); }
    void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::MarkWait(h.promise(), WaitKind::EndOfFrame, 0); }
    void await_resume() const noexcept {}
};

}  // namespace retablo
