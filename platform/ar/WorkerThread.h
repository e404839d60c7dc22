#pragma once
// The AR SDK's worker thread: one background thread that runs each task handed to it once,
// one at a time, in the order they were handed over. It starts with the first task and
// lives as long as the process.
//
// A task runs off the main thread, so it touches no scene object, log line or timeline.
// What it has to say to the main thread it returns as a completion, which the engine runs
// on the main thread at its next handoff point (MainThread.h): a task handed over in frame
// N has its completion run in frame N + 1 when the handoff waits for work.
#include <functional>

namespace retablo {

class WorkerThread {
public:
    // Runs on the worker; returns what the main thread should run afterwards, or nothing.
    using Task = std::function<std::function<void()>()>;

    // Main thread. A task that throws completes with an error line about it.
    static void Run(Task task);
    // Blocks until every task handed over so far has run (their completions may still be
    // waiting for the handoff).
    static void WaitIdle();
    // Tasks handed over and not yet finished.
    static int pending();
    // Lets every task handed over finish (work that was begun is never cut short).
    static void Reset();
};

}  // namespace retablo
