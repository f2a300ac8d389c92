#include "media/video/VideoLibraries.h"

// Made with the link's entries (kiplo_lazy_link in cmake/LazyLibrary.cmake).
extern "C" void kiplo_lazy_ffmpeg_load();

namespace kiplo::media {

void loadVideoLibraries() { kiplo_lazy_ffmpeg_load(); }

} // namespace kiplo::media
