#pragma once
// The steps of a new asset of the photo library that last on disk, and a test seam that ends
// adds after one of them as a process killed then would.

#include <functional>

namespace kiplo::media {

// In order: the file written whole under a hidden name, its index row, the file under its name.
enum class LibraryAddStep { written, indexed, named };

// Test seam, set while no change runs: asked after each step of every library's adds; true ends
// the add there (its completion hears a failure). Empty: none.
void stopLibraryAddsAfterForTesting(std::function<bool(LibraryAddStep)> stop);

} // namespace kiplo::media
