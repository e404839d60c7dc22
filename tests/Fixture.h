#pragma once
// Shared test helpers: a clean engine per test, frames, the log, and scenario runs.
#include "app/Scenario.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Timeline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace retablo::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Timeline::CaptureLog();
    }
    void TearDown() override { Engine::Reset(); }

    static void Frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) Engine::Instance().RunFrame(dt);
    }
    // Log lines of every level since the test began, in order.
    static std::vector<std::string> Logs() {
        std::vector<std::string> out;
        for (auto& e : Timeline::Seen())
            if (e.kind == TimelineKind::Log || e.kind == TimelineKind::Warning || e.kind == TimelineKind::Error)
                out.push_back(e.text);
        return out;
    }
    static std::vector<TimelineEvent> Events(TimelineKind kind) {
        std::vector<TimelineEvent> out;
        for (auto& e : Timeline::Seen())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

struct ScenarioResult {
    int status;
    std::string out, err;
};

// Runs scenario text as `retablo run` would, with its own output streams.
inline ScenarioResult RunScenario(const std::string& text, RunOptions options = {}) {
    std::ostringstream out, err;
    int status;
    {
        ScenarioRunner runner(options, out, err);
        status = runner.RunText(text, "test.scenario");
    }
    Timeline::CaptureLog();
    return {status, out.str(), err.str()};
}

}  // namespace retablo::testing
