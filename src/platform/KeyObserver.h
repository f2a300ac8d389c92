#pragma once
// One settings key followed by whoever uses it: `changed` runs on the main thread after every
// write or removal of `key` in a store, while `owner` lives; in the writer's own turn when the
// write is made on the main thread (a settings row's tap reaches its observers before the tap
// returns), else queued on the main queue. The subscription ends with the returned token.
//
//     observations_.push_back(observeKey(owner_, "key_screenSize", [this] { followRatio(); }));
//
// The store is the standard one as it is at the call (tests move the home folder between cases).

#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <functional>
#include <string>

namespace kiplo {

class KeyValueStore;

Cancellable observeKey(OwnerGuard owner, std::string key, std::function<void()> changed);
Cancellable observeKey(KeyValueStore& store, OwnerGuard owner, std::string key, std::function<void()> changed);

} // namespace kiplo
