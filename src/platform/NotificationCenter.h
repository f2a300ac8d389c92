#pragma once
// Named notifications with an optional object and a user-info dictionary. Observers are
// callbacks held by a Cancellable token; delivery is synchronous on the posting thread, or
// asynchronous on the main queue or a given DispatchQueue.

#include "platform/Cancellable.h"
#include "platform/Value.h"

#include <any>
#include <functional>
#include <memory>
#include <string>

namespace kiplo {

class DispatchQueue;

struct Notification {
    std::string name;
    std::any object;
    Dict userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    static NotificationCenter& defaultCenter();

    void post(const std::string& name, std::any object = {}, Dict userInfo = {});
    void post(const Notification& n);

    // An empty name observes every notification.
    Cancellable addObserver(std::string name, Callback cb);
    Cancellable addObserver(std::string name, DispatchQueue& queue, Callback cb);
    Cancellable addObserverOnMain(std::string name, Callback cb);

    std::size_t observerCount(const std::string& name) const;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

} // namespace kiplo
