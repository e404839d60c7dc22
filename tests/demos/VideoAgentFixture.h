#pragma once
// Folders of its own for each test, the demo video in the streaming-assets folder, and
// a gate that holds the AR layer's worker inside a task while a test looks at a copy in
// progress.
#include "platform/ar/WorkerThread.h"
#include "platform/engine/MainThread.h"
#include "tests/AssetFolders.h"

#include <condition_variable>
#include <mutex>

namespace retablo::testing {

class VideoAgentTest : public AssetFoldersTest {
protected:
    void SetUp() override {
        AssetFoldersTest::SetUp();
        WriteFile(assets + "/Videos/demo.mp4", ReadFile(kDemoVideo));
    }
    std::string AssetUrlPath() const { return assets + "/Videos/demo.mp4"; }
    std::string CopyPath() const { return data + "/Videos/demo.mp4"; }
};

// Holds the worker in a task until opened; opens itself when it goes. While a gate is
// shut the handoff must not wait for work (MainThread::SetWaitForWork(false)).
class WorkerGate {
public:
    WorkerGate() {
        WorkerThread::Run([this] {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return open_; });
            return std::function<void()>();
        });
    }
    ~WorkerGate() { Open(); }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
        WorkerThread::WaitIdle();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace retablo::testing
