#include "platform/ar/WorkerThread.h"

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Reset.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace retablo {
namespace {

constexpr std::string_view kTaskFailed = "A worker task failed: {0}";

struct Queued {
    WorkerThread::Task task;
    MainThread::Ticket ticket;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;     // a task was queued
    std::condition_variable settled;  // the queue ran dry
    std::deque<Queued> queue;
    int pending = 0;  // queued or running
    bool started = false;
};
Worker& W() {
    static Worker* w = new Worker();  // the thread may still be finishing a task at exit
    return *w;
}

void Loop() {
    Worker& w = W();
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(w.mutex);
            w.wake.wait(lock, [&] { return !w.queue.empty(); });
            next = std::move(w.queue.front());
            w.queue.pop_front();
        }
        std::function<void()> completion;
        try {
            completion = next.task();
        } catch (const std::exception& e) {
            completion = [why = std::string(e.what())] { Debug::LogErrorFormat(kTaskFailed, why); };
        } catch (...) {
            completion = [] { Debug::LogErrorFormat(kTaskFailed, "unknown error"); };
        }
        // Released before the completion is handed over, so that nothing of the task is
        // destroyed here while the main thread already runs what follows it.
        next.task = nullptr;
        next.ticket.Complete(std::move(completion));
        std::lock_guard lock(w.mutex);
        if (--w.pending == 0) w.settled.notify_all();
    }
}

const bool kWorkerThreadResets = RegisterReset(Service::WorkerThread, &WorkerThread::Reset);

}  // namespace

void WorkerThread::Run(Task task) {
    Worker& w = W();
    MainThread::Ticket ticket = MainThread::BeginWork();
    std::lock_guard lock(w.mutex);
    if (!w.started) {
        std::thread(Loop).detach();
        w.started = true;
    }
    w.queue.push_back({std::move(task), std::move(ticket)});
    ++w.pending;
    w.wake.notify_one();
}

void WorkerThread::WaitIdle() {
    Worker& w = W();
    std::unique_lock lock(w.mutex);
    w.settled.wait(lock, [&] { return w.pending == 0; });
}

int WorkerThread::pending() {
    std::lock_guard lock(W().mutex);
    return W().pending;
}

void WorkerThread::Reset() { WaitIdle(); }

}  // namespace retablo
