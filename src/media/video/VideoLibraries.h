#pragma once
// FFmpeg's libraries load with the first video read or written, not with the program.
// loadVideoLibraries loads them ahead of that (off the interface thread: it takes a tenth of a
// second or more), so that the first recording or edit does not wait for them.

namespace kiplo::media {

void loadVideoLibraries();

} // namespace kiplo::media
