// The AR SDK's worker thread: tasks run once, in order, off the main thread; what they
// hand back runs on the main thread at the next frame's handoff.
#include "platform/ar/WorkerThread.h"
#include "platform/engine/MainThread.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace retablo {
namespace {

using ::testing::ElementsAre;

class Worker : public testing::EngineTest {};

// Holds the worker inside a task until opened; opens itself when it goes.
class Gate {
public:
    ~Gate() { Open(); }
    WorkerThread::Task Task() {
        return [this] {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return open_; });
            return std::function<void()>();
        };
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST_F(Worker, RunsEachTaskOnceInOrderOnOneThreadAndCompletesAtTheNextFrame) {
    std::vector<int> ran;  // written by the worker only, read once it is idle
    std::vector<std::thread::id> threads;
    std::vector<int> completed;
    for (int i = 0; i < 5; ++i)
        WorkerThread::Run([&, i] {
            ran.push_back(i);
            threads.push_back(std::this_thread::get_id());
            return [&completed, i] {
                EXPECT_TRUE(MainThread::IsMainThread());
                completed.push_back(i);
            };
        });
    WorkerThread::WaitIdle();
    EXPECT_THAT(ran, ElementsAre(0, 1, 2, 3, 4));
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads[0]), 5);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_TRUE(completed.empty());  // nothing reaches the main thread before its handoff
    Frames(1);
    EXPECT_THAT(completed, ElementsAre(0, 1, 2, 3, 4));
    Frames(1);
    EXPECT_EQ(completed.size(), 5u);
}

TEST_F(Worker, AFrameWaitsForWorkInFlightUnlessTheHandoffIsToldNotTo) {
    Gate gate;
    bool done = false;
    WorkerThread::Run(gate.Task());
    WorkerThread::Run([&done] { return [&done] { done = true; }; });

    MainThread::SetWaitForWork(false);
    Frames(3);
    EXPECT_FALSE(done);
    EXPECT_EQ(WorkerThread::pending(), 2);

    MainThread::SetWaitForWork(true);
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Open();
    });
    Frames(1);  // blocks until both tasks have handed over their completions
    opener.join();
    EXPECT_TRUE(done);
}

TEST_F(Worker, ATaskThatThrowsIsReportedOnTheMainThreadAndTheNextStillRuns) {
    bool next = false;
    WorkerThread::Run([]() -> std::function<void()> { throw std::runtime_error("disk on fire"); });
    WorkerThread::Run([&next] { return [&next] { next = true; }; });
    Frames(1);
    EXPECT_THAT(Logs(), ElementsAre("A worker task failed: disk on fire"));
    EXPECT_TRUE(next);
}

TEST_F(Worker, AResetLetsWorkThatWasBegunFinish) {
    std::atomic<int> ran{0};
    Gate gate;
    WorkerThread::Run(gate.Task());
    for (int i = 0; i < 3; ++i) WorkerThread::Run([&ran] { ++ran; return std::function<void()>(); });
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Open();
    });
    Engine::Reset();
    opener.join();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(WorkerThread::pending(), 0);
}

}  // namespace
}  // namespace retablo
