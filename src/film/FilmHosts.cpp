/*
 * Holds three raw pointers behind one mutex and hands them in and out through the accessor pairs
 * at the end. The mutex guards the slots and not the objects they point to, so a pointer got here
 * is good only while its screen lives.
 */
#include "film/FilmHosts.h"

#include "platform/SharedInstance.h"

#include <mutex>

namespace kiplo {

namespace {

struct Hosts {
    std::mutex mutex;
    FilmGridPanel* cameraFilmPanel = nullptr;
    ImageEditorHost* imageEditor = nullptr;
    PortraitPreviewHost* portraitEditView = nullptr;
};

Hosts& hosts()
{
    static SharedInstance<Hosts> shared;
    return shared.get();
}

// T follows from the pointer to member: &Hosts::imageEditor makes it ImageEditorHost*, so one
// template serves all three slots.
template <class T>
T get(T Hosts::*field)
{
    auto& h = hosts();
    std::lock_guard lock(h.mutex);
    return h.*field;
}

template <class T>
void put(T Hosts::*field, T value)
{
    auto& h = hosts();
    std::lock_guard lock(h.mutex);
    h.*field = std::move(value);
}

} // namespace

FilmGridPanel* filterViewControllerInstance() { return get(&Hosts::cameraFilmPanel); }
void setFilterViewControllerInstance(FilmGridPanel* panel) { put(&Hosts::cameraFilmPanel, panel); }
ImageEditorHost* imageEditViewControllerInstance() { return get(&Hosts::imageEditor); }
void setImageEditViewControllerInstance(ImageEditorHost* editor) { put(&Hosts::imageEditor, editor); }
PortraitPreviewHost* portraitEditViewInstance() { return get(&Hosts::portraitEditView); }
void setPortraitEditViewInstance(PortraitPreviewHost* view) { put(&Hosts::portraitEditView, view); }

} // namespace kiplo
