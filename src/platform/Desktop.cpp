/*
 * Finds out what the desktop can open, hands addresses to it and describes the computer. For
 * addresses outside the web, canOpenUrl relies on hasHandler, which asks an injected scheme list
 * or else reads the desktop's association files anew. openUrl posts to the main queue, where the
 * address is checked, recorded and given to the opener. The injected opener, the scheme list and
 * the record of addresses share one state under one mutex.
 */
#include "platform/Desktop.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>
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
    // No list means the desktop is asked; an empty list means that no scheme is handled.
    std::optional<QStringList> handledSchemes;
};
State& state()
{
    static State s;
    return s;
}

bool defaultOpen(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

// Records the address before the opener runs, whatever that returns. The opener is copied under
// the lock and called after it is released, so an opener may call setOpener() or openedUrls()
// without a deadlock.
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

// An address the opener may be handed: valid, with a scheme. Whether a program takes it is
// the opener's to say.
bool isAddress(const QString& url)
{
    const QUrl u(url);
    return u.isValid() && !u.scheme().isEmpty();
}

// The lines "<mime>=<desktop files>" of the given sections of an ini-style association file
// name a handler for `mime`.
bool associationFileNames(const QString& path, const QStringList& sections, const QString& mime)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    bool inSection = false;
    // The "=" keeps a longer name from matching: "x-scheme-handler/http=" is no prefix of
    // "x-scheme-handler/https=...".
    const QString prefix = mime + '=';
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Each section header switches matching on or off, so entries under a section that was not
        // asked for are passed over. A value of bare semicolons names no program and does not
        // count.
        if (line.startsWith('['))
            inSection = sections.contains(line);
        else if (inSection && line.startsWith(prefix) && !line.mid(prefix.size()).remove(';').trimmed().isEmpty())
            return true;
    }
    return false;
}

// A desktop entry whose "MimeType=" line lists `mime`.
bool desktopEntryHandles(const QString& path, const QString& mime)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // The first such line decides. Whole list items are compared, so "x-scheme-handler/https"
        // does not answer for "x-scheme-handler/http".
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(';', Qt::SkipEmptyParts).contains(mime);
    }
    return false;
}

// Tries the association lists and caches first and opens the desktop entries one by one only when
// those name no handler; the first hit ends the search. Matching is case-sensitive, so the scheme
// must arrive in lower case, as hasHandler passes it.
bool desktopHandles(const QString& scheme)
{
    const QString mime = QStringLiteral("x-scheme-handler/") + scheme;
    const QStringList listSections{QStringLiteral("[Default Applications]"), QStringLiteral("[Added Associations]")};
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        if (associationFileNames(dir + "/mimeapps.list", listSections, mime))
            return true;
    const QStringList applications = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& dir : applications) {
        if (associationFileNames(dir + "/mimeapps.list", listSections, mime)
            || associationFileNames(dir + "/mimeinfo.cache", {QStringLiteral("[MIME Cache]")}, mime))
            return true;
    }
    for (const QString& dir : applications)
        for (const QString& name : QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files))
            if (desktopEntryHandles(dir + '/' + name, mime))
                return true;
    return false;
}

// "KEY=value" or "KEY=\"value\"" of the system's os-release file; empty when absent.
QString osRelease(const QString& key)
{
    // The first file that opens decides: a key absent from it is not looked up in the second.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            // Matching from the start of the line with the "=" included keeps NAME apart from
            // PRETTY_NAME, and VERSION_ID from VERSION.
            if (!line.startsWith(key + '='))
                continue;
            QString value = line.mid(key.size() + 1);
            // Only a matching pair of quotes is removed. The size check keeps a value that is a
            // single quote character from counting as both ends of a pair.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            return value.trimmed();
        }
        return {};
    }
    return {};
}

// The firmware's product name; empty when it gives none or a maker's placeholder.
QString productName()
{
    for (const char* path : {"/sys/class/dmi/id/product_name", "/sys/devices/virtual/dmi/id/product_name"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QString name = QString::fromUtf8(file.readAll()).trimmed();
        static constexpr const char* kPlaceholders[] = {"To Be Filled By O.E.M.", "System Product Name", "Default string",
                                                        "Not Applicable", "None"};
        // A placeholder is treated like no name at all, so deviceInfo() falls back to "Computer".
        for (const char* placeholder : kPlaceholders)
            if (name.compare(QLatin1String(placeholder), Qt::CaseInsensitive) == 0)
                return {};
        return name;
    }
    return {};
}

} // namespace

bool Desktop::hasHandler(const QString& scheme)
{
    const QString s = scheme.toLower();
    if (s.isEmpty())
        return false;
    {
        auto& st = state();
        std::lock_guard lock(st.mutex);
        // An injected list answers alone, without a look at the desktop. The lock ends with this
        // block, so the file reading below does not hold up other users of the state.
        if (st.handledSchemes)
            return st.handledSchemes->contains(s, Qt::CaseInsensitive);
    }
    return desktopHandles(s);
}

std::optional<QStringList> Desktop::setHandledSchemes(std::optional<QStringList> schemes)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.handledSchemes, std::move(schemes));
}

bool Desktop::canOpenUrl(const QString& url)
{
    // Strict parsing refuses text that isAddress, with QUrl's default tolerant parsing, may repair
    // and accept, such as a stray "%".
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    // Web addresses need a host but no handler, so an injected scheme list has no effect on them.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !u.host().isEmpty();
    return hasHandler(scheme);
}

void Desktop::openUrl(const QString& url, std::function<void(bool)> completion)
{
    // The check is part of the posted work, so a refused address also reports through the main
    // queue. It fails before openNow and is therefore not recorded.
    MainQueue::async([url, completion = std::move(completion)] {
        const bool ok = isAddress(url) && openNow(url);
        if (completion)
            completion(ok);
    });
}

bool Desktop::canSendMail() { return hasHandler(QStringLiteral("mailto")); }

Desktop::DeviceInfo Desktop::deviceInfo()
{
    DeviceInfo info;
    info.model = productName();
    if (info.model.isEmpty())
        info.model = QStringLiteral("Computer");
    // Name and version fall back separately: a system that gives a NAME but no VERSION_ID keeps
    // its name beside the kernel's version.
    info.systemName = osRelease(QStringLiteral("NAME"));
    info.systemVersion = osRelease(QStringLiteral("VERSION_ID"));
    if (info.systemName.isEmpty())
        info.systemName = QSysInfo::kernelType();
    // Rolling releases name no version: the kernel's then.
    if (info.systemVersion.isEmpty())
        info.systemVersion = QSysInfo::kernelVersion();
    return info;
}

QString Desktop::mailtoUrl(const QStringList& to, const QString& subject, const QString& body)
{
    QUrl u;
    u.setScheme("mailto");
    u.setPath(to.join(','));
    QUrlQuery q;
    // Encoded beforehand because QUrlQuery reads percent sequences in what it is given: a literal
    // "%41" goes in as "%2541" and is not taken for "A". The body needs the same.
    if (!subject.isEmpty())
        q.addQueryItem("subject", QString::fromUtf8(QUrl::toPercentEncoding(subject)));
    if (!body.isEmpty())
        q.addQueryItem("body", QString::fromUtf8(QUrl::toPercentEncoding(body)));
    u.setQuery(q);
    return u.toString(QUrl::FullyEncoded);
}

Desktop::Opener Desktop::setOpener(Opener opener)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Work that openUrl has already posted uses the opener installed when it runs, not the one
    // installed when it was posted.
    return std::exchange(s.opener, std::move(opener));
}

std::vector<QString> Desktop::openedUrls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Returned as a copy, so the caller can walk it while the main queue records more.
    return s.opened;
}

void Desktop::clearOpenedUrls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.opened.clear();
}

} // namespace kiplo
