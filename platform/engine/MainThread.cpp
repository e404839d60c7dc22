/*
 * Carries completions from worker threads to the main thread through one mutex-guarded Handoff.
 * BeginWork counts a piece of work in; its ticket counts it out through Finish, which queues the
 * completion under the same lock, so once Drain sees none in flight, their completions are queued.
 * Drain waits for that, within a limit, and runs the queue. Reset starts a new generation, and
 * tickets of an older one then settle into nothing.
 */
#include "platform/engine/MainThread.h"

#include "platform/engine/Log.h"
#include "platform/engine/Reset.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace retablo {
namespace {
constexpr std::chrono::duration<double> kWaitLimit{10.0};
constexpr const char* kOverdue = "Work handed to another thread has not completed after {0} s; frames go on without it.";

struct Handoff {
    std::mutex mutex;
    std::condition_variable settled;
    std::vector<std::function<void()>> completions;
    int inFlight = 0;
    // Tickets of an earlier generation belong to work forgotten by a reset.
    unsigned long generation = 1;
    bool wait = true;
    std::chrono::duration<double> waitLimit = kWaitLimit;
    bool overdue = false;  // the wait ran past its limit; no waiting until work settles
    std::thread::id mainThread = std::this_thread::get_id();
};
Handoff& H() {
    static Handoff* h = new Handoff();  // outlives workers still finishing at exit
    return *h;
}

void Finish(unsigned long generation, std::function<void()> completion) {
    Handoff& h = H();
    std::lock_guard lock(h.mutex);
    // Reset has already set the count to 0, so a late ticket from before it would take the count
    // to -1 and Drain would wait for a zero that does not come.
    if (generation != h.generation) return;
    if (completion) h.completions.push_back(std::move(completion));
    // Once the late work has settled, Drain may wait again.
    if (--h.inFlight == 0) h.overdue = false;
    h.settled.notify_all();
}

// Made during start-up, so the main thread is the one the program starts on.
const bool kMainThreadResets = (H(), RegisterReset(Service::MainThread, &MainThread::Reset));
}  // namespace

MainThread::Ticket::Ticket(Ticket&& o) noexcept : live_(std::exchange(o.live_, false)), generation_(o.generation_) {}

MainThread::Ticket& MainThread::Ticket::operator=(Ticket&& o) noexcept {
    if (this != &o) {
        // The ticket being overwritten is settled as dropped work; otherwise its count would stay
        // up and hold Drain to its limit.
        if (live_) Finish(generation_, nullptr);
        live_ = std::exchange(o.live_, false);
        generation_ = o.generation_;
    }
    return *this;
}

MainThread::Ticket::~Ticket() {
    if (live_) Finish(generation_, nullptr);
}

void MainThread::Ticket::Complete(std::function<void()> completion) {
    if (!live_) return;
    // Cleared before finishing, so that neither the destructor nor a second call counts the same
    // work out twice.
    live_ = false;
    Finish(generation_, std::move(completion));
}

MainThread::Ticket MainThread::BeginWork() {
    Handoff& h = H();
    std::lock_guard lock(h.mutex);
    ++h.inFlight;
    return Ticket(h.generation);
}

void MainThread::Post(std::function<void()> completion) {
    Handoff& h = H();
    std::lock_guard lock(h.mutex);
    // The in-flight count is untouched, so Drain does not wait for posted completions.
    h.completions.push_back(std::move(completion));
}

void MainThread::Drain() {
    Handoff& h = H();
    std::vector<std::function<void()>> run;
    bool overdue = false;
    {
        std::unique_lock lock(h.mutex);
        // The wait releases the lock, which lets workers into Finish. A false result means the
        // limit passed with work still in flight; overdue then spares later frames the wait and a
        // repeated error.
        if (h.wait && !h.overdue && !h.settled.wait_for(lock, h.waitLimit, [&] { return h.inFlight == 0; }))
            overdue = h.overdue = true;
        run.swap(h.completions);
    }
    if (overdue) Debug::LogError(Format(kOverdue, h.waitLimit.count()));
    // Outside the lock: a completion may begin new work or post again (seen at the next
    // handoff).
    for (auto& c : run) c();
}

void MainThread::SetWaitForWork(bool wait) {
    std::lock_guard lock(H().mutex);
    H().wait = wait;
}

void MainThread::SetWaitLimit(double seconds) {
    std::lock_guard lock(H().mutex);
    H().waitLimit = std::chrono::duration<double>(seconds);
}

bool MainThread::waitForWork() {
    std::lock_guard lock(H().mutex);
    return H().wait;
}

int MainThread::inFlight() {
    std::lock_guard lock(H().mutex);
    return H().inFlight;
}

bool MainThread::IsMainThread() { return std::this_thread::get_id() == H().mainThread; }

void MainThread::Reset() {
    Handoff& h = H();
    std::lock_guard lock(h.mutex);
    h.completions.clear();
    h.inFlight = 0;
    ++h.generation;
    h.wait = true;
    h.waitLimit = kWaitLimit;
    h.overdue = false;
    // Wakes a Drain that is still waiting, since the count it waits on is now zero.
    h.settled.notify_all();
}

}  // namespace retablo
