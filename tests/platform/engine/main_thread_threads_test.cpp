// The handoff from worker threads: completions run on the main thread, in the order handed
// over, at one point of the frame; with waiting on, work begun in frame N completes in frame
// N + 1 however slow the worker. Suites named ...Threads run under ThreadSanitizer too.
#include "platform/engine/MainThread.h"
#include "platform/engine/Time.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace retablo {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

class HandoffThreads : public testing::EngineTest {};

TEST_F(HandoffThreads, CompletionsRunAtTheHandoffInTheOrderHandedOver) {
    std::vector<std::string> ran;
    MainThread::Ticket first = MainThread::BeginWork(), second = MainThread::BeginWork();
    std::thread worker([&] {
        second.Complete([&] { ran.push_back("second"); });
        MainThread::Post([&] { ran.push_back("posted"); });
        first.Complete([&] {
            ran.push_back("first");
            // Handed over while the handoff runs: seen at the next one.
            MainThread::Post([&] { ran.push_back("later"); });
        });
    });
    worker.join();
    EXPECT_TRUE(ran.empty());
    Frames(1);
    EXPECT_THAT(ran, ElementsAre("second", "posted", "first"));
    Frames(1);
    EXPECT_THAT(ran, ElementsAre("second", "posted", "first", "later"));
}

// Begins work on a thread in one frame's Update; the worker takes its time.
class Starter : public Behaviour {
public:
    long begunAt = -1, completedAt = -1;
    std::thread worker;
    std::chrono::milliseconds take{30};

protected:
    void Update() override {
        if (begunAt >= 0) return;
        begunAt = Time::frameCount();
        worker = std::thread([this, ticket = MainThread::BeginWork()]() mutable {
            std::this_thread::sleep_for(take);
            ticket.Complete([this] { completedAt = Time::frameCount(); });
        });
    }
};

TEST_F(HandoffThreads, WaitingForWorkMakesACompletionSeenAtTheNextFrame) {
    Starter& s = GameObject::Create("Starter").AddComponent<Starter>();
    Frames(1);
    EXPECT_EQ(s.begunAt, 1);
    Frames(1);  // waits for the worker before anything of frame 2 runs
    EXPECT_EQ(s.completedAt, 2);
    s.worker.join();
}

TEST_F(HandoffThreads, WithWaitingOffAFrameDoesNotBlockOnAWorker) {
    MainThread::SetWaitForWork(false);
    std::atomic<bool> release{false};
    bool ran = false;
    std::thread worker([&release, &ran, ticket = MainThread::BeginWork()]() mutable {
        while (!release) std::this_thread::sleep_for(1ms);
        ticket.Complete([&ran] { ran = true; });
    });
    Frames(3);
    EXPECT_FALSE(ran);
    EXPECT_EQ(MainThread::inFlight(), 1);
    release = true;
    worker.join();
    Frames(1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(MainThread::inFlight(), 0);
}

TEST_F(HandoffThreads, ADroppedTicketCountsAsDoneWithNothingToRun) {
    std::thread worker([ticket = MainThread::BeginWork()] {});  // dropped unfinished
    worker.join();
    MainThread::Ticket moved = MainThread::BeginWork();
    MainThread::Ticket target = MainThread::BeginWork();
    target = std::move(moved);  // the ticket it held is dropped
    EXPECT_EQ(MainThread::inFlight(), 1);
    EXPECT_FALSE(moved);
    target = MainThread::Ticket();
    EXPECT_EQ(MainThread::inFlight(), 0);
    Frames(1);  // nothing to wait for: the frame does not block
    EXPECT_EQ(Time::frameCount(), 1);
}

TEST_F(HandoffThreads, AResetDropsWhatTheRunBeforeHandedOver) {
    bool posted = false, late = false;
    MainThread::Post([&] { posted = true; });
    MainThread::Ticket stale = MainThread::BeginWork();
    Engine::Reset();
    EXPECT_EQ(MainThread::inFlight(), 0);
    // Work of the new run is counted apart from the stale ticket's.
    MainThread::Ticket fresh = MainThread::BeginWork();
    std::thread worker([&] { stale.Complete([&] { late = true; }); });
    worker.join();
    EXPECT_EQ(MainThread::inFlight(), 1);
    fresh.Complete(nullptr);
    Frames(1);
    EXPECT_FALSE(posted);
    EXPECT_FALSE(late);
}

TEST_F(HandoffThreads, PostsFromManyThreadsAllRunEachThreadsInItsOrder) {
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t, &seen] {
            for (int i = 0; i < kEach; ++i) MainThread::Post([t, i, &seen] { seen[t].push_back(i); });
        });
    // The main thread drains while they post.
    auto total = [&] {
        size_t n = 0;
        for (auto& s : seen) n += s.size();
        return n;
    };
    for (int frame = 0; frame < 1000000 && total() < size_t{kThreads * kEach}; ++frame) {
        Frames(1);
        std::this_thread::yield();
    }
    for (auto& w : workers) w.join();
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(kEach));
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

TEST_F(HandoffThreads, WorkThatNeverCompletesCostsTheWaitLimitOnceAndIsReported) {
    MainThread::SetWaitLimit(0.05);
    MainThread::Ticket forgotten = MainThread::BeginWork();  // never handed to anyone
    Frames(3);
    EXPECT_EQ(Time::frameCount(), 3);
    EXPECT_THAT(Logs(), ElementsAre("Work handed to another thread has not completed after 0.05 s; frames go on "
                                    "without it."));
    // Once it is done, frames wait for work again (under the usual limit: a worker on a busy
    // machine may well take more than 0.05 s to start).
    forgotten = MainThread::Ticket();
    MainThread::SetWaitLimit(10);
    Starter& s = GameObject::Create("Starter").AddComponent<Starter>();
    Frames(2);
    EXPECT_EQ(s.completedAt, s.begunAt + 1);
    s.worker.join();
}

TEST(HandoffThreadsMainThread, IsTheThreadTheProgramStartedOn) {
    EXPECT_TRUE(MainThread::IsMainThread());
    bool onWorker = true;
    std::thread([&] { onWorker = MainThread::IsMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

}  // namespace
}  // namespace retablo
