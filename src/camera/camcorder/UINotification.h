#pragma once
// The notification names by which the camcorder's manager and views signal each other, and an
// observation of one of them on the main queue.

#include "platform/Cancellable.h"
#include "platform/NotificationCenter.h"

#include <functional>
#include <string>

namespace kiplo {

class UINotification {
public:
    // Object: a Bool, true for the expanded (full-height) preview.
    static constexpr const char* expandView = "Notifica_ExpandView";
    // Object: true; user info "resolution" (the format's label) and "fps", each only when known.
    static constexpr const char* resolutionChanged = "resolutionChanged";
    static constexpr const char* needGridUpdate = "needGridUpdate";
    // No object, no user info.
    static constexpr const char* tapVideoView = "tapVideoView";

    // Calls `handler` on the main queue for every notification of that name on the default
    // centre, from any sender, while the returned token is kept.
    [[nodiscard]] static Cancellable observe(const std::string& name, std::function<void(const Notification&)> handler);
};

} // namespace kiplo
