#pragma once
// The AI screens' share sheet: the activity items they hand over (their result image) copied
// into the desktop share sheet when it opens, so a later change of the list does not reach an
// open sheet. An image is shared as "AI_Edit.jpg". Without items nothing opens and one line
// says so.

#include "gpu/PlatformImage.h"
#include "ui/controls/ShareSheet.h"

#include <vector>

namespace kiplo::ai {

inline constexpr const char* kShareFileName = "AI_Edit.jpg";

// An image as the share sheet takes it.
ShareItem shareItem(const gpu::PlatformImage& image);

// Opens the share sheet over `parent` with the items; null when there are none (or no parent).
ShareSheet* presentShareSheet(QWidget* parent, const std::vector<gpu::PlatformImage>& activityItems,
                              ShareSheet::Completion completion = {});

} // namespace kiplo::ai
