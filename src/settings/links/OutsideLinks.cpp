/*
 * Turns configured values into web, app and mail addresses and hands the finished ones to Desktop.
 * Each opener asks an address builder first; a builder answers nullopt when a value it needs is
 * missing, empty or unfit, and the opener then logs or quietly returns, so no half-built address
 * is launched. The https addresses all pass through webAddress, while the instagram and mailto
 * ones are put together apart from it. Nothing is kept between calls: the configuration is read
 * anew each time.
 */
#include "settings/links/OutsideLinks.h"

#include "platform/Configuration.h"
#include "platform/Desktop.h"
#include "platform/Log.h"
#include "platform/Permissions.h"

#include <QUrl>

namespace kiplo {

namespace {

// An empty value counts as a missing one, so callers need a single test for both.
std::optional<QString> configured(const char* key)
{
    const std::optional<std::string> v = Configuration::value(key);
    if (!v || v->empty())
        return std::nullopt;
    return QString::fromStdString(*v);
}

// One part of a path or query, every character outside the unreserved set percent-encoded, so
// a value can never add a segment, a query item or a fragment.
QString encoded(const QString& part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); }

// https://<host><path>[?query], the host refused unless it is a host name alone; `path` is
// already encoded.
std::optional<QString> webAddress(const std::optional<QString>& host, const QString& path, const QString& query = {})
{
    if (!host)
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // A text such as "a/b" is no host name: the URL turns invalid and its host stays empty. That
    // is tested before the path is set, because a later setter clears the error and the refusal
    // would be lost.
    url.setHost(*host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // Strict mode reads "%20" as an encoded character, not as text to encode again, and refuses a
    // stray percent sign.
    url.setPath(path, QUrl::StrictMode);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

// One mail address: something before and after a single "@", nothing that would add a
// recipient, a header or a fragment to the mailto address.
bool isMailAddress(const QString& address)
{
    // The first and last "@" being the same means there is just one. "a@b" passes; "@b", "a@",
    // "a@b@c" and a text without "@" (position -1) fail.
    const qsizetype at = address.indexOf('@');
    if (at <= 0 || at != address.lastIndexOf('@') || at == address.size() - 1)
        return false;
    // A comma would start a second recipient, "?" and "&" a header field, and "%" could smuggle in
    // any of them encoded. The form with a display name and angle brackets is refused too.
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringLiteral(",;?&#/<>\"%").contains(c))
            return false;
    return true;
}

} // namespace

// Answers null for a status outside the four, so a caller must put its own text in place before
// logging.
const char* trackingStatusLine(int status)
{
    switch (status) {
    case PermissionStatus::notDetermined: return "Tracking not determined";
    case PermissionStatus::restricted: return "Tracking restricted";
    case PermissionStatus::denied: return "Tracking denied";
    case PermissionStatus::authorized: return "Tracking authorized";
    default: return nullptr;
    }
}

std::optional<QString> OutsideLinks::storeReviewUrl()
{
    const auto appId = configured(kStoreAppIdKey);
    if (!appId)
        return std::nullopt;
    return webAddress(configured(kStoreWebHostKey), QStringLiteral("/app/id") + encoded(*appId),
                      QStringLiteral("action=write-review"));
}

std::optional<QString> OutsideLinks::developerPageUrl()
{
    // Encoding keeps the name a single path segment: "A B/C" becomes "A%20B%2FC".
    const auto name = configured(kDeveloperNameKey);
    const auto id = configured(kDeveloperIdKey);
    if (!name || !id)
        return std::nullopt;
    return webAddress(configured(kStoreWebHostKey),
                      QStringLiteral("/us/developer/") + encoded(*name) + QStringLiteral("/id") + encoded(*id));
}

std::optional<QString> OutsideLinks::instagramAppUrl()
{
    const auto account = configured(kSocialAccountKey);
    if (!account)
        return std::nullopt;
    // Built by hand because webAddress fixes the scheme to https. Whether a program handles the
    // address is left to openInstagram.
    QUrl url;
    url.setScheme(QStringLiteral("instagram"));
    url.setHost(QStringLiteral("user"));
    url.setQuery(QStringLiteral("username=") + encoded(*account), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> OutsideLinks::instagramWebUrl()
{
    const auto account = configured(kSocialAccountKey);
    if (!account)
        return std::nullopt;
    return webAddress(configured(kSocialWebHostKey), QStringLiteral("/") + encoded(*account) + QStringLiteral("/"));
}

QString OutsideLinks::feedbackBody()
{
    const Desktop::DeviceInfo device = Desktop::deviceInfo();
    // The leading line feeds leave empty lines above the device data. Model "M", system "S" and
    // version "1" end the body with " M", then "S 1".
    return QStringLiteral("\n\n\n ") + device.model + QStringLiteral("\n") + device.systemName + QStringLiteral(" ")
           + device.systemVersion;
}

std::optional<QString> OutsideLinks::feedbackMailUrl(const QString& subject)
{
    // Both feedback mails pass here, so this one test of the address serves them both.
    const auto address = configured(kSupportEmailKey);
    if (!address || !isMailAddress(*address))
        return std::nullopt;
    return Desktop::mailtoUrl({*address}, subject, feedbackBody());
}

void OutsideLinks::openStoreReview()
{
    const auto url = storeReviewUrl();
    if (!url) {
        // The address is the deployment's: a malformed one opens nothing instead of ending the
        // program.
        log("Expected a valid URL");
        return;
    }
    Desktop::openUrl(*url);
}

void OutsideLinks::openInstagram()
{
    // The web profile is the fallback for a missing handler; without an account neither address
    // can be made and nothing opens.
    if (const auto app = instagramAppUrl(); app && Desktop::canOpenUrl(*app)) {
        Desktop::openUrl(*app);
        return;
    }
    if (const auto web = instagramWebUrl())
        Desktop::openUrl(*web);
}

void OutsideLinks::openDeveloperPage()
{
    if (const auto url = developerPageUrl())
        Desktop::openUrl(*url);
}

void OutsideLinks::openFeedbackEmail()
{
    const auto url = feedbackMailUrl(QString::fromLatin1(kFeedbackSubject));
    if (!url) {
        log("Failed to create mailto URL");
        return;
    }
    if (!Desktop::canOpenUrl(*url)) {
        log("No mail client available");
        return;
    }
    // A refusal is known only once the launch was tried. The callback captures nothing, so it may
    // run after this routine has returned.
    Desktop::openUrl(*url, [](bool opened) {
        if (!opened)
            log("Failed to open mail client");
    });
}

void OutsideLinks::composeFeedbackMail(const QString& subject)
{
    if (!Desktop::canSendMail())
        return;
    if (const auto url = feedbackMailUrl(subject))
        Desktop::openUrl(*url);
}

void OutsideLinks::requestTrackingPermission()
{
    // The answer comes on the main queue.
    Permissions::shared().request(PermissionKind::tracking, [](int status) {
        const char* line = trackingStatusLine(status);
        log(line ? line : "Unknown tracking status");
    });
}

} // namespace kiplo
