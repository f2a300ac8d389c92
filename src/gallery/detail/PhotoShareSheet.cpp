#include "gallery/detail/PhotoShareSheet.h"

#include "platform/MainQueue.h"

#if __has_include("ui/controls/ShareSheet.h")
#include "ui/controls/ShareSheet.h"
#define KIPLO_HAS_SHARE_SHEET 1
#endif

namespace kiplo {

void PhotoShareSheet::present(QWidget* host, std::function<void()> closed) const
{
#ifdef KIPLO_HAS_SHARE_SHEET
    if (activityItems_.isEmpty() || !ShareSheet::present(host, ShareItem::file(activityItems_.front()),
                                                         [closed](ShareSheet::Outcome, const QString&) {
                                                             if (closed)
                                                                 closed();
                                                         })) {
        if (closed)
            MainQueue::async(closed);
    }
#else
    (void)host;
    if (closed)
        MainQueue::async(closed);
#endif
}

} // namespace kiplo
