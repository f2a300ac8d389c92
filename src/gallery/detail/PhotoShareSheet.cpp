/*
 * Wraps file paths as share items for the desktop share sheet and reports its closing through one
 * callback, dropping the outcome.
 */
#include "gallery/detail/PhotoShareSheet.h"

#include "platform/MainQueue.h"
#include "ui/controls/ShareSheet.h"

namespace kiplo {

void PhotoShareSheet::present(QWidget* host, std::function<void()> closed) const
{
    presentDesktopShareSheet(host, activityItems_, std::move(closed));
}

void presentDesktopShareSheet(QWidget* host, const QStringList& files, std::function<void()> closed)
{
    std::vector<ShareItem> items;
    for (const QString& file : files)
        items.push_back(ShareItem::file(file));
    // The handler captures a copy of `closed`, so the original is still there to queue below when
    // no sheet is returned.
    const auto* sheet = ShareSheet::present(host, std::move(items), [closed](ShareSheet::Outcome, const QString&) {
        if (closed)
            closed();
    });
    // Nothing to show (no items, no window): closed at once.
    if (!sheet && closed)
        MainQueue::async(closed);
}

} // namespace kiplo
