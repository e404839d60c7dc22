// The lives behind references are freed by whichever thread drops the last reference, and
// objects made afterwards, on either thread, get lives of their own. Suites named ...Threads
// run under ThreadSanitizer too.
#include "tests/Fixture.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace retablo {
namespace {

class LivesThreads : public testing::EngineTest {};

// An object of no kind the scene knows, as a worker may make for itself.
class Token : public Object {
public:
    std::string displayName() const override { return "token"; }
};

TEST_F(LivesThreads, ReferencesDroppedOnAWorkerLeaveTheLivesMadeAfterSound) {
    constexpr int kObjects = 300;
    std::vector<Ref<GameObject>> refs;
    for (int i = 0; i < kObjects; ++i) {
        GameObject& g = GameObject::Create("Gone");
        refs.emplace_back(g);
        GameObject::Destroy(&g);
    }
    Frames(1);  // the objects go; their lives stay with the references
    int absent = 0, tokensSound = 0;
    std::thread worker([&, held = std::move(refs)]() mutable {
        for (auto& r : held) absent += !r;
        held.clear();
        std::vector<std::unique_ptr<Token>> tokens;
        for (int i = 0; i < kObjects; ++i) tokens.push_back(std::make_unique<Token>());
        for (auto& t : tokens) tokensSound += Ref<Token>(*t).get() == t.get();
    });
    std::vector<Ref<GameObject>> fresh;
    for (int i = 0; i < kObjects; ++i) fresh.emplace_back(GameObject::Create("Made"));
    worker.join();
    EXPECT_EQ(absent, kObjects);
    EXPECT_EQ(tokensSound, kObjects);
    std::vector<GameObject*> seen;
    for (auto& r : fresh) seen.push_back(r.get());
    for (int i = 0; i < kObjects; ++i) {
        ASSERT_NE(seen[i], nullptr);
        EXPECT_EQ(seen[i]->name(), "Made");
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

}  // namespace
}  // namespace retablo
