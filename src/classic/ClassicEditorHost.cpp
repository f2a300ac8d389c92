/*
 * Keeps one ClassicEditorHost behind a mutex and forwards the editors' calls to whichever entries
 * it holds at that moment. Each classic_host call copies its entry under the lock, releases the
 * lock and then runs the copy, or gives a fallback answer when the entry is empty.
 */
#include "classic/ClassicEditorHost.h"

#include "platform/SharedInstance.h"

#include <mutex>
#include <utility>

namespace kiplo {

namespace {

struct Slot {
    std::mutex mutex;
    ClassicEditorHost host;
};

Slot& slot()
{
    static SharedInstance<Slot> shared;
    return shared.get();
}

// A copy of one entry, so the call runs without the lock (an entry may set the host again).
template <class F>
F entry(F ClassicEditorHost::*field)
{
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    return s.host.*field;
}

} // namespace

void setClassicEditorHost(ClassicEditorHost host)
{
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    // Replaces the whole host, so entries left empty in the new one are empty from then on.
    s.host = std::move(host);
}

ClassicEditorHost classicEditorHost()
{
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    return s.host;
}

namespace classic_host {

CollageScreenSlot makeCollageScreen(QWidget* container)
{
    // The local copy keeps the function alive through the call, even if the host is replaced
    // meanwhile.
    if (const auto f = entry(&ClassicEditorHost::makeCollageScreen))
        return f(container);
    return {};
}

int screenSize()
{
    const auto f = entry(&ClassicEditorHost::screenSize);
    return f ? f() : 0;
}

int deviceOrientation()
{
    const auto f = entry(&ClassicEditorHost::deviceOrientation);
    return f ? f() : 1;
}

std::optional<PortraitShot> lastPortraitShot()
{
    const auto f = entry(&ClassicEditorHost::lastPortraitShot);
    return f ? f() : std::nullopt;
}

void saveEditedPortrait(const gpu::Image& image, int orientation, std::function<void(PortraitSaveOutcome)> done)
{
    // done is moved only on this returning branch, so the fallback below still holds it.
    if (const auto f = entry(&ClassicEditorHost::saveEditedPortrait))
        return f(image, orientation, std::move(done));
    if (done)
        done({PortraitSaveOutcome::Kind::failed, "No camera screen to save the photo through"});
}

} // namespace classic_host

} // namespace kiplo
