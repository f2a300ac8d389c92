#pragma once
// A two-way reference to a value the caller owns, as the controls take their selection: read,
// write, and (when the source is observable) told of later changes.

#include "platform/Cancellable.h"
#include "platform/Published.h"

#include <functional>
#include <memory>
#include <utility>

namespace kiplo {

template <class T>
class Binding {
public:
    using Observer = std::function<void(const T&)>;
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;
    using Observe = std::function<Cancellable(Observer)>;

    Binding(Getter get, Setter set, Observe observe = {})
        : get_(std::move(get)), set_(std::move(set)), observe_(std::move(observe))
    {
    }

    // Storage of its own, shared by the copies of the binding; every write is observed.
    static Binding state(T initial)
    {
        auto storage = std::make_shared<Published<T>>(std::move(initial));
        return Binding([storage] { return storage->value(); },
                       [storage](const T& v) { storage->set(v); },
                       [storage](Observer fn) { return storage->subscribeDropFirst(std::move(fn)); });
    }
    // A value that never changes; writes are dropped.
    static Binding constant(T value)
    {
        auto storage = std::make_shared<const T>(std::move(value));
        return Binding([storage] { return *storage; }, [](const T&) {});
    }
    // `published` must outlive the binding and everything holding it.
    static Binding of(Published<T>& published)
    {
        Published<T>* p = &published;
        return Binding([p] { return p->value(); }, [p](const T& v) { p->set(v); },
                       [p](Observer fn) { return p->subscribeDropFirst(std::move(fn)); });
    }

    T get() const { return get_(); }
    void set(const T& value) const { set_(value); }
    // Later writes (not the current value). An inactive handle when the source cannot be observed.
    Cancellable observe(Observer fn) const { return observe_ ? observe_(std::move(fn)) : Cancellable(); }
    bool observable() const { return static_cast<bool>(observe_); }

private:
    Getter get_;
    Setter set_;
    Observe observe_;
};

} // namespace kiplo
