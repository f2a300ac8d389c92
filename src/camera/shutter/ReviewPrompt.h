#pragma once
// The review prompt that follows captures: at capture counts of 51 and more that are multiples of
// 20 the tracking permission is asked for; from 101 captures on, unless the user has accepted
// before, the counter starts again and an alert asks for a review (Korean when the first
// preferred language is exactly "ko-KR"). Main thread.

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace kiplo {

class AlertOverlay;

struct ReviewPromptTexts {
    QString title;
    QString message;
    QString accept;
    QString later;
};

class ReviewPrompt {
public:
    static constexpr const char* kTakePictureCountKey = "key_takePictureCount";
    static constexpr const char* kRequestReviewKey = "key_requestReview";
    // Tracking is asked for at counts of at least this that are multiples of kTrackingEvery.
    static constexpr std::int64_t kTrackingFrom = 51;
    static constexpr std::int64_t kTrackingEvery = 20;
    // The alert comes at this count and above.
    static constexpr std::int64_t kReviewFrom = 101;

    // The texts for the user's first preferred language (English without one).
    static ReviewPromptTexts texts();

    // `host`: the screen the alert covers; `openStoreReview`: opens the write-review page
    // (empty: a line). Returns the alert when one is shown.
    static AlertOverlay* requestReviewIfNeeded(QWidget* host, const std::function<void()>& openStoreReview);
};

} // namespace kiplo
