/*
 * Keeps one integer status per permission kind in a JSON store and answers requests from it. The
 * first request for an undetermined kind settles it, with the answer set beforehand or else as
 * authorized, and saves it, so later requests get the same result. Completions are handed to the
 * main queue.
 */
#include "platform/Permissions.h"

#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <map>
#include <mutex>

namespace kiplo {

struct Permissions::Impl {
    std::mutex mutex;
    std::unique_ptr<KeyValueStore> store;
    std::map<PermissionKind, int> answers;
    std::vector<PermissionKind> requests;
};

namespace {
SharedInstance<Permissions>& slot()
{
    static SharedInstance<Permissions> s;
    return s;
}
} // namespace

const char* toString(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::camera: return "camera";
    case PermissionKind::microphone: return "microphone";
    case PermissionKind::photoLibrary: return "photoLibrary";
    case PermissionKind::tracking: return "tracking";
    }
    return "";
}

Permissions::Permissions() : d_(std::make_unique<Impl>())
{
    d_->store = std::make_unique<KeyValueStore>(Paths::preferences() + "/Permissions.json");
}
Permissions::~Permissions() = default;

Permissions& Permissions::shared() { return slot().get(); }
std::shared_ptr<Permissions> Permissions::pinned() { return slot().pin(); }
void Permissions::resetShared() { slot().reset(); }

int Permissions::status(PermissionKind kind) const
{
    const auto v = d_->store->optionalInteger(toString(kind));
    // The highest valid status is 4 for the photo library and 3 for the others. A stored 4 for the
    // camera therefore reads as undetermined, and the next request settles it anew.
    if (!v || *v < 0 || *v > (kind == PermissionKind::photoLibrary ? 4 : 3))
        return PermissionStatus::notDetermined;
    return int(*v);
}

void Permissions::request(PermissionKind kind, std::function<void(int)> completion)
{
    int result;
    {
        // Held from the check to the save, so two simultaneous requests cannot both settle a kind.
        // status() takes no lock itself, which lets it be called here.
        std::lock_guard lock(d_->mutex);
        d_->requests.push_back(kind);
        result = status(kind);
        if (result == PermissionStatus::notDetermined) {
            auto it = d_->answers.find(kind);
            result = it != d_->answers.end() ? it->second : PermissionStatus::authorized;
            d_->store->set(toString(kind), Value(result));
            d_->store->synchronize();
        }
    }
    // Queued after the lock is released. Without a completion the request is still recorded and
    // settled.
    if (completion)
        MainQueue::async([completion = std::move(completion), result] { completion(result); });
}

std::vector<PermissionKind> Permissions::requests() const
{
    std::lock_guard lock(d_->mutex);
    return d_->requests;
}

void Permissions::setStatusForTesting(PermissionKind kind, int status)
{
    d_->store->set(toString(kind), Value(status));
    d_->store->synchronize();
}

void Permissions::setRequestAnswerForTesting(PermissionKind kind, int status)
{
    std::lock_guard lock(d_->mutex);
    // Used only while the kind is undetermined; a stored status wins over it.
    d_->answers[kind] = status;
}

} // namespace kiplo
