/*
 * Logs the name and presence of each prepared file, then hands the list to the desktop share
 * sheet.
 */
#include "gallery/grid/ShareSheetView.h"

#include "gallery/detail/PhotoShareSheet.h"
#include "platform/Log.h"

#include <QFileInfo>

namespace kiplo {

void ShareSheetView::present(QWidget* host, std::function<void()> closed) const
{
    log("📤 Creating UIActivityViewController with " + std::to_string(activityItems_.size()) + " items");
    for (qsizetype i = 0; i < activityItems_.size(); ++i) {
        // A missing file is only noted in the log; the list still goes to the sheet whole.
        const QFileInfo file(activityItems_[i]);
        log("  Item " + std::to_string(i) + ": " + file.fileName().toStdString());
        if (file.exists())
            log("    ✅ File exists, size: " + std::to_string(file.size()) + " bytes");
        else
            log("    ❌ File does not exist!");
    }
    // The handler owns `closed` and captures nothing of this object, which may therefore be a
    // temporary.
    presentDesktopShareSheet(host, activityItems_, [closed = std::move(closed)] {
        log("📤 Share sheet completed");
        if (closed)
            closed();
    });
}

} // namespace kiplo
