#pragma once
// Assets: sprites, clips and other things that scenes use but do not own. Resources are
// assets found by path, as the engine's resource folders give them.
#include "platform/engine/Object.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace retablo {

class Asset : public Object {
public:
    explicit Asset(std::string name) : name_(std::move(name)) { ++Live(); }
    Asset(const Asset& o) : Object(o), name_(o.name_) { ++Live(); }
    Asset& operator=(const Asset&) = default;
    ~Asset() override { --Live(); }
    const std::string& name() const { return name_; }
    std::string displayName() const override { return name_; }
    // Assets in existence now, wherever they are held: what a leak check counts.
    static long liveCount() { return Live(); }

private:
    static std::atomic<long>& Live() {
        static std::atomic<long> live{0};
        return live;
    }
    std::string name_;
};

class Sprite : public Asset {
public:
    using Asset::Asset;
    // Where the sprite is drawn in the scene (a SpriteRenderer), its pixels a metre.
    float pixelsPerUnit = 100;
};

class Resources {
public:
    // Makes an asset loadable by path; returns the one already there under that path.
    template <class T, class... A>
    static T& Add(const std::string& path, A&&... args) {
        if (auto* existing = dynamic_cast<T*>(Find(path))) return *existing;
        auto a = std::make_shared<T>(std::forward<A>(args)...);
        T& ref = *a;
        Store(path, std::move(a));
        return ref;
    }
    // The asset under that path, or none.
    template <class T>
    static T* Load(std::string_view path) {
        return dynamic_cast<T*>(Find(path));
    }
    // An asset made by a scene, not loaded by path: it belongs to the active scene (the one
    // being built, during a load) and goes when that scene is unloaded. Made with no scene
    // loaded, it stays until the engine resets.
    template <class T, class... A>
    static T& Make(A&&... args) {
        auto a = std::make_shared<T>(std::forward<A>(args)...);
        T& ref = *a;
        Keep(std::move(a));
        return ref;
    }
    // Forgets every asset loadable by path and every one made with no scene loaded.
    static void Clear();

private:
    static Asset* Find(std::string_view path);
    static void Store(const std::string& path, std::shared_ptr<Asset> a);
    static void Keep(std::shared_ptr<Asset> a);
};

}  // namespace retablo
