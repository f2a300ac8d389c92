#pragma once
// Opening URLs and composing mail through the desktop. Tests install a recording opener so
// nothing is launched, and the list of URL schemes that have a handler.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace kiplo {

class Desktop {
public:
    // Opens the URL; the completion (main queue) says whether it was handed on.
    static void openUrl(const QString& url, std::function<void(bool)> completion = {});
    // Whether the URL can be opened: a valid address on the web ("http", "https") or one whose
    // scheme has a handler installed.
    static bool canOpenUrl(const QString& url);
    // Whether a mail composer is available (a "mailto" handler).
    static bool canSendMail();
    // Whether a program handles addresses of `scheme` ("instagram", "mailto"). Without a list of
    // our own (below) the desktop's associations are read: "x-scheme-handler/<scheme>" in the
    // mimeapps.list files, the mimeinfo.cache files and the applications' desktop entries.
    static bool hasHandler(const QString& scheme);
    // The schemes that count as handled instead of the desktop's (tests, demos); none restores
    // the desktop's. Returns the previous list.
    static std::optional<QStringList> setHandledSchemes(std::optional<QStringList> schemes);
    static QString mailtoUrl(const QStringList& to, const QString& subject, const QString& body);

    // The function that really opens a URL (default QDesktopServices::openUrl).
    using Opener = std::function<bool(const QString& url)>;
    static Opener setOpener(Opener opener); // returns the previous one; empty restores the default
    static std::vector<QString> openedUrls(); // everything opened so far (tests)
    static void clearOpenedUrls();

    // The computer as the feedback mail names it: the product name from the firmware
    // ("Computer" when it gives none), the system's name and version.
    struct DeviceInfo {
        QString model;
        QString systemName;
        QString systemVersion;
    };
    static DeviceInfo deviceInfo();
};

} // namespace kiplo
