#pragma once
// The three permissions the camera needs (camera, microphone, photo library), read from the
// platform as its raw status numbers (0 not determined, 1 restricted, 2 denied, 3 authorised,
// 4 limited for the photo library).

namespace kiplo {

struct PermissionStates {
    int camera = 0;
    int microphone = 0;
    int photo = 0;

    static bool cameraGranted(int status);
    static bool microphoneGranted(int status);
    // Limited access counts as granted.
    static bool photoGranted(int status);

    // Camera and microphone authorised, photo library authorised or limited. Restricted never
    // counts as granted.
    bool allGranted() const;
    // Any of the three is denied; restricted does not count.
    bool anyDenied() const;

    // Reads camera, microphone, photo library (read-write level), in that order.
    static PermissionStates read();

    bool operator==(const PermissionStates&) const = default;
};

} // namespace kiplo
