#pragma once
// Small typed lists of callbacks. Raising an event with no subscribers does nothing; a
// callback added or removed while the event is raised takes effect from the next raise.
#include <functional>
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

    Id Add(Handler h) {
        handlers_.push_back({++lastId_, std::move(h)});
        return lastId_;
    }
    void Remove(Id id) {
        std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { handlers_.clear(); }
    bool HasSubscribers() const { return !handlers_.empty(); }
    int Count() const { return static_cast<int>(handlers_.size()); }
    void Invoke(A... args) const {
        if (handlers_.empty()) return;
        auto snapshot = handlers_;
        for (auto& e : snapshot) e.handler(args...);
    }

private:
    struct Entry {
        Id id;
        Handler handler;
    };
    std::vector<Entry> handlers_;
    Id lastId_ = 0;
};

}  // namespace retablo
