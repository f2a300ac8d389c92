/*
 * Decides from a capture count and an accepted flag, both kept in UserDefaults, whether to ask for
 * the tracking permission and whether to show the review alert. The count is only read and reset
 * here, so it has to be raised before the call. The two requests are independent: the tracking
 * test comes first and does not end the routine, while the alert also needs a host and no earlier
 * acceptance.
 */
#include "camera/shutter/ReviewPrompt.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "settings/links/OutsideLinks.h"
#include "ui/controls/AlertOverlay.h"

namespace kiplo {

ReviewPromptTexts ReviewPrompt::texts()
{
    if (Locale::isKorean())
        return {QStringLiteral("마음에 드는 사진이 나오셨나요?"),
                QStringLiteral("아이들 사진을 예쁘게 찍으려고 만든 카메라 입니다. 맘에 드신다면 응원리뷰를 남겨주세요!~ "
                               "계속 좋은 카메라를 만들어가는 힘이 된답니다 :) 더 좋은 기능으로 계속 업데이트 해드리겠습니다 "
                               "감사합니다!"),
                QStringLiteral("응원글 남기기"), QStringLiteral("나중에")};
    return {QStringLiteral("Do You Like Kiplo?"), QStringLiteral("Please Write Review"), QStringLiteral("OK"),
            QStringLiteral("Later")};
}

AlertOverlay* ReviewPrompt::requestReviewIfNeeded(QWidget* host, const std::function<void()>& openStoreReview)
{
    UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.object(kRequestReviewKey))
        defaults.set(kRequestReviewKey, Value(false));
    // Text that is no number counts as 0.
    const std::int64_t count = defaults.integer(kTakePictureCountKey);
    // 60, 80 and 100 pass; 40 is a multiple of 20 but lies below 51.
    if (count >= kTrackingFrom && count % kTrackingEvery == 0)
        Permissions::shared().request(PermissionKind::tracking, [](int status) {
            if (const char* line = trackingStatusLine(status))
                log(line);
        });
    // Only a stored true counts as accepted.
    if (count < kReviewFrom || defaults.optionalBool(kRequestReviewKey).value_or(false) || !host)
        return nullptr;
    // Reset before the alert is answered, so choosing later also means counting up to 101 again.
    // The return above leaves the count alone when there is no host.
    defaults.set(kTakePictureCountKey, Value(std::int64_t(0)));
    const ReviewPromptTexts t = texts();
    const auto accept = [openStoreReview] {
        if (openStoreReview)
            openStoreReview();
        else
            log("requestReviewIfNeeded: no store review page to open yet");
        UserDefaults::standard().set(kRequestReviewKey, Value(true));
    };
    return AlertOverlay::present(host, t.title, t.message,
                                 {{t.accept, AlertOverlay::Role::cancel, accept}, {t.later, AlertOverlay::Role::normal, {}}});
}

} // namespace kiplo
