/*
 * Keeps the process-wide state behind Resources and Screen in function-local statics, made on
 * first use. Both register a reset during static initialisation, which empties the assets and puts
 * the screen size back to its defaults. Popup messages keep nothing here and go to the Timeline.
 */
#include "platform/engine/Asset.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Timeline.h"

#include <vector>

namespace retablo {

namespace {
struct AssetStore {
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> byPath;
    std::vector<std::shared_ptr<Asset>> kept;
};
AssetStore& Assets() {
    static AssetStore s;
    return s;
}
struct ScreenState {
    int w = 1080, h = 1920;
};
ScreenState& ScreenS() {
    static ScreenState s;
    return s;
}
}  // namespace

// Gives a pointer without ownership, or null for a path that was not stored; a path stored again
// drops the store's hold on its earlier asset.
Asset* Resources::Find(std::string_view path) {
    auto it = Assets().byPath.find(path);
    return it == Assets().byPath.end() ? nullptr : it->second.get();
}
void Resources::Store(const std::string& path, std::shared_ptr<Asset> a) { Assets().byPath[path] = std::move(a); }
// The active scene takes the asset when there is one; otherwise it is held until Clear.
void Resources::Keep(std::shared_ptr<Asset> a) {
    if (Scene* scene = Engine::Instance().activeScene()) scene->Adopt(std::move(a));
    else Assets().kept.push_back(std::move(a));
}
void Resources::Clear() {
    Assets().byPath.clear();
    Assets().kept.clear();
}

int Screen::width() { return ScreenS().w; }
int Screen::height() { return ScreenS().h; }
int Screen::nativeWidth() { return ScreenS().w; }
int Screen::nativeHeight() { return ScreenS().h; }
void Screen::SetSize(int w, int h) {
    ScreenS().w = w;
    ScreenS().h = h;
}

namespace {
void ResetScreen() { ScreenS() = ScreenState{}; }
const bool kPlatformResets = RegisterReset(Service::Resources, &Resources::Clear) && RegisterReset(Service::Screen, &ResetScreen);
}  // namespace

void PopupMessages::Enqueue(const std::string& text, double seconds) {
    Timeline::Write(TimelineKind::Popup, text, seconds);
}

}  // namespace retablo
