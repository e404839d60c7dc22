#include "platform/engine/MainThread.h"

#include "platform/engine/Reset.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace retablo {
namespace {
struct Handoff {
    std::mutex mutex;
    std::condition_variable settled;
    std::vector<std::function<void()>> completions;
    int inFlight = 0;
    // Tickets of an earlier generation belong to work forgotten by a reset.
    unsigned long generation = 1;
    bool wait = true;
    std::thread::id mainThread = std::this_thread::get_id();
};
Handoff& H() {
    static Handoff* h = new Handoff();  // outlives workers still finishing at exit
    return *h;
}

void Finish(unsigned long generation, std::function<void()> completion) {
    Handoff& h = H();
    std::lock_guard lock(h.mutex);
    if (generation != h.generation) return;
    if (completion) h.completions.push_back(std::move(completion));
    --h.inFlight;
    h.settled.notify_all();
}

const bool kResets = RegisterReset(&MainThread::Reset);
}  // namespace

MainThread::Ticket::Ticket(Ticket&& o) noexcept : live_(std::exchange(o.live_, false)), generation_(o.generation_) {}

MainThread::Ticket& MainThread::Ticket::operator=(Ticket&& o) noexcept {
    if (this != &o) {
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
    h.completions.push_back(std::move(completion));
}

void MainThread::Drain() {
    Handoff& h = H();
    std::vector<std::function<void()>> run;
    {
        std::unique_lock lock(h.mutex);
        if (h.wait) h.settled.wait(lock, [&] { return h.inFlight == 0; });
        run.swap(h.completions);
    }
    // Outside the lock: a completion may begin new work or post again (seen at the next
    // handoff).
    for (auto& c : run) c();
}

void MainThread::SetWaitForWork(bool wait) {
    std::lock_guard lock(H().mutex);
    H().wait = wait;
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
    h.settled.notify_all();
}

}  // namespace retablo
