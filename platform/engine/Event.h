#pragma once
// Small typed lists of callbacks. Raising an event with no subscribers does nothing; a
// callback added or removed while the event is raised takes effect from the next raise.
//
// A callback added with an owner ends with that owner: once the owner is destroyed the
// callback is never called again, also by a raise already under way, and its entry is
// dropped at the next Add. This is how a behaviour subscribes to something that may
// outlive it, without checking by hand in every handler that it is still there.
#include "platform/engine/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace retablo {

template <class... A>
class Event {
public:
    using Handler = std::function<void(A...)>;
    using Id = int;

    Event() = default;
    // Subscribers belong to the instance: a copy starts with none.
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }

    // A callback with no owner: it stays until removed.
    Id Add(Handler h) { return Push(nullptr, std::move(h)); }
    // A callback that ends with `owner`.
    Id Add(const Object& owner, Handler h) { return Push(owner.life(), std::move(h)); }
    void Remove(Id id) {
        std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { handlers_.clear(); }
    bool HasSubscribers() const { return Count() > 0; }
    // Callbacks that can still be called.
    int Count() const {
        int n = 0;
        for (const Entry& e : handlers_) n += e.Live();
        return n;
    }
    void Invoke(A... args) const {
        if (handlers_.empty()) return;
        // A callback may destroy this event's object, or another callback's owner: the
        // snapshot keeps every entry and its owner's life readable to the end.
        auto snapshot = handlers_;
        for (auto& e : snapshot)
            if (e.Live()) e.handler(args...);
    }

private:
    struct Entry {
        Id id;
        Handler handler;
        std::shared_ptr<detail::Life> owner;  // none: not bound to an owner
        bool Live() const { return !owner || owner->self; }
    };
    Id Push(std::shared_ptr<detail::Life> owner, Handler h) {
        std::erase_if(handlers_, [](const Entry& e) { return !e.Live(); });
        handlers_.push_back({++lastId_, std::move(h), std::move(owner)});
        return lastId_;
    }
    std::vector<Entry> handlers_;
    Id lastId_ = 0;
};

}  // namespace retablo
