/*
 * Wraps the images that are not null as share items and hands them to ShareSheet.
 */
#include "ai/screens/widgets/ShareActivity.h"

#include "platform/Log.h"

namespace kiplo::ai {

ShareItem shareItem(const gpu::PlatformImage& image) { return ShareItem::image(image, QString::fromLatin1(kShareFileName)); }

ShareSheet* presentShareSheet(QWidget* parent, const std::vector<gpu::PlatformImage>& activityItems,
                              ShareSheet::Completion completion)
{
    std::vector<ShareItem> items;
    for (const gpu::PlatformImage& image : activityItems)
        if (!image.isNull())
            items.push_back(shareItem(image));
    // A list of null images alone also ends here; the caller gets nullptr and completion is
    // dropped without being called.
    if (items.empty()) {
        log("⚠️ [ShareSheet] Nothing to share: no sheet opens");
        return nullptr;
    }
    return ShareSheet::present(parent, std::move(items), std::move(completion));
}

} // namespace kiplo::ai
