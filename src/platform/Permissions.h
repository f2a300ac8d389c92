#pragma once
// Camera, microphone, photo-library and tracking permissions with the platform's raw status
// numbers. Persisted per home folder; granted on request on the desktop unless a test says
// otherwise.

#include <functional>
#include <memory>
#include <vector>

namespace kiplo {

enum class PermissionKind { camera, microphone, photoLibrary, tracking };

// Raw numbers: 0 not determined, 1 restricted, 2 denied, 3 authorised, 4 limited (photo
// library only).
namespace PermissionStatus {
constexpr int notDetermined = 0;
constexpr int restricted = 1;
constexpr int denied = 2;
constexpr int authorized = 3;
constexpr int limited = 4;
} // namespace PermissionStatus

class Permissions {
public:
    static Permissions& shared();
    // The shared instance, held alive by the caller: for a check on another thread that a reset
    // may overlap.
    static std::shared_ptr<Permissions> pinned();
    static void resetShared();

    int status(PermissionKind kind) const;
    // Asks for the permission: a not-determined status becomes the request answer (authorised
    // on the desktop), which is persisted; a determined status stays. The completion runs on
    // the main queue with the resulting status.
    void request(PermissionKind kind, std::function<void(int status)> completion);

    // Kinds requested so far, in order.
    std::vector<PermissionKind> requests() const;

    // Test hooks. A status set is persisted at once, as a request's answer is.
    void setStatusForTesting(PermissionKind kind, int status);
    void setRequestAnswerForTesting(PermissionKind kind, int status);

    Permissions();
    ~Permissions();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

const char* toString(PermissionKind kind);

} // namespace kiplo
