#pragma once
// Location tagging as the "key_location" setting has it, followed from the setting itself: every
// write of true asks for location use (the permission first where none has been decided, the
// updates once it is granted), every write of false stops the updates and forgets the last fix,
// so no later capture is tagged. Whoever keeps a LocationTagging alive follows the setting (the
// camera screen, from its load); writers only store the key. Main thread.

#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

namespace kiplo {

class LocationTagging {
public:
    LocationTagging();
    LocationTagging(const LocationTagging&) = delete;
    LocationTagging& operator=(const LocationTagging&) = delete;

private:
    static void follow(bool on);

    Lifetime lifetime_;
    Cancellable observation_;
};

} // namespace kiplo
