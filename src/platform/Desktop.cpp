#include "platform/Desktop.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <mutex>

namespace kiplo {

namespace {
struct State {
    std::mutex mutex;
    Desktop::Opener opener;
    std::vector<QString> opened;
};
State& state()
{
    static State s;
    return s;
}

bool defaultOpen(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

bool openNow(const QString& url)
{
    Desktop::Opener op;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.opened.push_back(url);
        op = s.opener;
    }
    return op ? op(url) : defaultOpen(url);
}
} // namespace

bool Desktop::canOpenUrl(const QString& url)
{
    const QUrl u(url);
    return u.isValid() && !u.scheme().isEmpty();
}

void Desktop::openUrl(const QString& url, std::function<void(bool)> completion)
{
    MainQueue::async([url, completion = std::move(completion)] {
        const bool ok = canOpenUrl(url) && openNow(url);
        if (completion)
            completion(ok);
    });
}

bool Desktop::canSendMail() { return true; }

QString Desktop::mailtoUrl(const QStringList& to, const QString& subject, const QString& body)
{
    QUrl u;
    u.setScheme("mailto");
    u.setPath(to.join(','));
    QUrlQuery q;
    if (!subject.isEmpty())
        q.addQueryItem("subject", QString::fromUtf8(QUrl::toPercentEncoding(subject)));
    if (!body.isEmpty())
        q.addQueryItem("body", QString::fromUtf8(QUrl::toPercentEncoding(body)));
    u.setQuery(q);
    return u.toString(QUrl::FullyEncoded);
}

void Desktop::composeMail(const QStringList& to, const QString& subject, const QString& body, std::function<void(bool)> completion)
{
    openUrl(mailtoUrl(to, subject, body), std::move(completion));
}

Desktop::Opener Desktop::setOpener(Opener opener)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.opener, std::move(opener));
}

std::vector<QString> Desktop::openedUrls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.opened;
}

void Desktop::clearOpenedUrls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.opened.clear();
}

namespace {
std::atomic<int> g_reviewRequests{0};
}

void ReviewPrompt::requestReview()
{
    ++g_reviewRequests;
    log("[ReviewPrompt] review requested (no store prompt on this platform)");
}

int ReviewPrompt::requestCount() { return g_reviewRequests; }

void ReviewPrompt::resetForTesting() { g_reviewRequests = 0; }

} // namespace kiplo
