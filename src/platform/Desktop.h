#pragma once
// Opening URLs and composing mail through the desktop. Tests install a recording opener so
// nothing is launched.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kiplo {

class Desktop {
public:
    // Opens the URL; the completion (main queue) says whether it was handed on.
    static void openUrl(const QString& url, std::function<void(bool)> completion = {});
    static bool canOpenUrl(const QString& url);
    // Whether a mail composer is available (a mailto: handler).
    static bool canSendMail();
    // Opens a mailto: URL built from the fields (percent-encoded).
    static void composeMail(const QStringList& to, const QString& subject, const QString& body,
                            std::function<void(bool)> completion = {});
    static QString mailtoUrl(const QStringList& to, const QString& subject, const QString& body);

    // The function that really opens a URL (default QDesktopServices::openUrl).
    using Opener = std::function<bool(const QString& url)>;
    static Opener setOpener(Opener opener); // returns the previous one; empty restores the default
    static std::vector<QString> openedUrls(); // everything opened so far (tests)
    static void clearOpenedUrls();
};

// The store's review prompt: the desktop has none; the request is recorded and logged.
class ReviewPrompt {
public:
    static void requestReview();
    static int requestCount();
    static void resetForTesting();
};

} // namespace kiplo
