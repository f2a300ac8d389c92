#pragma once
// The ways out of the application: the store's write-review and developer pages, the product's
// social page, the feedback mail, and the tracking-permission request. The settings pages, the
// more page and the camera menu call these, and the camera's review prompt opens the
// write-review page through openStoreReview.
//
// Every address is built from parts that are values of the deployment (Configuration), each part
// percent-encoded in its place, never pasted into a text:
//
//     "store.webHost", "store.appId"       https://<host>/app/id<appId>?action=write-review
//     "store.developerName", "store.developerId"
//                                          https://<host>/us/developer/<name>/id<id>
//     "social.account"                     instagram://user?username=<account> when a program
//                                          handles "instagram", else
//     "social.webHost"                     https://<host>/<account>/
//     "support.email"                      mailto:<address>?subject=…&body=…
//
// Nothing is launched by the routines themselves: they hand the address to Desktop. Main thread.

#include <QString>

#include <optional>

namespace kiplo {

class OutsideLinks {
public:
    static constexpr const char* kStoreWebHostKey = "store.webHost";
    static constexpr const char* kStoreAppIdKey = "store.appId";
    static constexpr const char* kDeveloperNameKey = "store.developerName";
    static constexpr const char* kDeveloperIdKey = "store.developerId";
    static constexpr const char* kSocialWebHostKey = "social.webHost";
    static constexpr const char* kSocialAccountKey = "social.account";
    static constexpr const char* kSupportEmailKey = "support.email";

    // The subject of the settings' feedback mail.
    static constexpr const char* kFeedbackSubject = "Feedback Kiplo";

    // The write-review page. When the configured values make no address, logs
    // "Expected a valid URL" and opens nothing.
    static void openStoreReview();
    // The product's profile in the social app when a program handles its addresses, else its web
    // profile; nothing without an account (or, for the web, a host).
    static void openInstagram();
    // The maker's developer page of the store; nothing when no address can be made.
    static void openDeveloperPage();
    // The general page's feedback button: the mail with kFeedbackSubject through the mail
    // program. Logs "Failed to create mailto URL" without a usable support address, "No mail
    // client available" without a mail program and "Failed to open mail client" when it refused.
    static void openFeedbackEmail();
    // The composer of the more page and the camera menu: the mail with `subject`, silently
    // dropped without a mail program or a usable support address.
    static void composeFeedbackMail(const QString& subject);
    // Asks for tracking permission and logs the answer's line on the main queue (any status
    // without one of trackingStatusLine's: "Unknown tracking status").
    static void requestTrackingPermission();

    // The addresses; none when the configured values make none.
    static std::optional<QString> storeReviewUrl();
    static std::optional<QString> developerPageUrl();
    static std::optional<QString> instagramAppUrl();
    static std::optional<QString> instagramWebUrl();
    static std::optional<QString> feedbackMailUrl(const QString& subject);
    // Three line feeds and a space, the computer's model, a line feed, the system's name, a
    // space and its version.
    static QString feedbackBody();
};

// The console line of a tracking-permission answer: "Tracking not determined", "Tracking
// restricted", "Tracking denied", "Tracking authorized"; null for any other status.
const char* trackingStatusLine(int status);

} // namespace kiplo
