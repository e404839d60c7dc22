#pragma once
// The way back from worker threads. Work done off the main thread never touches scene
// objects, the log or the timeline; it hands a completion to the main thread, which runs
// every completion handed over so far at one fixed point of the frame (step 2 of the frame
// order, before the platform services step), in the order they were handed over.
//
// So that a scenario sees a task's completion at a known frame however fast the machine
// is, the handoff can wait for work in flight: with waiting on (the default), the handoff
// first waits until every piece of work begun before it has handed over its completion.
// Work begun in frame N then completes in frame N + 1. Benchmarks and an interactive app
// turn waiting off, so the frame never blocks on a worker.
#include <functional>
#include <memory>

namespace retablo {

class MainThread {
public:
    // A piece of work in flight on another thread. Complete() hands its completion over
    // once; a ticket dropped without completing counts as completed with nothing to run.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&&) noexcept;
        Ticket& operator=(Ticket&&) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();
        // Any thread.
        void Complete(std::function<void()> completion);
        explicit operator bool() const { return live_; }

    private:
        friend class MainThread;
        explicit Ticket(unsigned long generation) : live_(true), generation_(generation) {}
        bool live_ = false;
        unsigned long generation_ = 0;
    };

    // Main thread: a ticket for work about to be handed to another thread.
    static Ticket BeginWork();
    // Any thread: a completion with no ticket, run at the next handoff.
    static void Post(std::function<void()> completion);
    // The engine's handoff point; also usable by tests between frames.
    static void Drain();
    static void SetWaitForWork(bool wait);
    static bool waitForWork();
    // How long the handoff waits for work in flight (10 s unless set): past it, the error
    // is logged once and frames go on without waiting until that work is done, so a worker
    // that never hands over cannot stop the run.
    static void SetWaitLimit(double seconds);
    // Pieces of work begun and not yet completed.
    static int inFlight();
    static bool IsMainThread();
    // Drops completions not yet run and forgets work in flight (its tickets complete into
    // nothing); waiting returns to on, with its limit.
    static void Reset();
};

}  // namespace retablo
