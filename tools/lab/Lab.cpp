/*
 * Supplies the command table and the helpers that lab subcommands share. KIPLO_LAB_COMMAND calls
 * registerCommand during static initialisation to fill one process-wide list, and commands() hands
 * out sorted copies of it under the same mutex. The option helpers take what they recognise out of
 * the caller's list, so whatever stays can be checked as leftovers. Waiting goes through
 * waitUntil, which runs a nested Qt event loop and so needs the application object; settle and
 * waitForFileDialog are conditions on top of it.
 */
#include "lab/Lab.h"

#include "core/location/LocationUpdateManager.h"
#include "engine/KiploFrameViewModel.h"
#include "media/library/PhotoLibrary.h"
#include "platform/MainQueue.h"

#include "onboarding/StartView.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <mutex>

namespace kiplo::lab {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<Command> commands;
};

// A function-local static is built on first use, so a command registering from another file's
// static initialiser finds the list ready whatever the initialisation order.
Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

bool registerCommand(Command command)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.commands.push_back(std::move(command));
    return true;
}

std::vector<Command> commands()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The copy lets callers loop over or run commands without holding the mutex, and sorting it
    // leaves the registration order alone.
    auto list = r.commands;
    std::sort(list.begin(), list.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return list;
}

int usageError(const std::string& name)
{
    for (const auto& c : commands())
        if (c.name == name)
            std::fprintf(stderr, "usage: kiplo-lab %s %s\n", c.name.c_str(), c.usage.c_str());
    return 2;
}

std::optional<QString> takeOption(QStringList& args, const QString& name)
{
    const auto i = args.indexOf(name);
    // A name in last place stays in the list: "a.jpg --gap" yields none and keeps "--gap" for the
    // caller to find among the leftovers.
    if (i < 0 || i + 1 >= args.size())
        return std::nullopt;
    QString value = args[i + 1];
    args.remove(i, 2);
    return value;
}

std::optional<QSize> takeSizeOption(QStringList& args, QSize fallback, const QString& option)
{
    const std::optional<QString> text = takeOption(args, option);
    if (!text)
        return fallback;
    const QStringList parts = text->split('x');
    // toInt gives 0 for text that is no number, so the test against 0 rejects that too: "844x"
    // splits into "844" and "" and fails. The option has left `args` by then.
    if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0)
        return std::nullopt;
    return QSize(parts[0].toInt(), parts[1].toInt());
}

std::optional<QString> unreadablePhoto(const QString& path)
{
    QImageReader reader(path);
    if (reader.read().isNull())
        return QStringLiteral("cannot read %1 as a picture: %2").arg(path, reader.errorString());
    return std::nullopt;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    // Checking first skips the loop when the condition already holds. After that `done` runs about
    // every 20 ms and once more for the result, so it must bear repeated calls.
    if (!done()) {
        tick.start(20);
        loop.exec();
    }
    return done();
}

QFileDialog* waitForFileDialog(QWidget& window)
{
    QFileDialog* dialog = nullptr;
    waitUntil(
        [&] {
            dialog = window.findChild<QFileDialog*>();
            return dialog && dialog->isVisible();
        },
        5000);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

double peakMemoryMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // The value is in kB: "VmHWM: 204800 kB" gives 200, as stod skips the blanks and stops before
    // the unit. Without a readable file the loop never starts.
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= ms; }, ms);
}

void sendMouse(QWidget& window, QEvent::Type type, QPointF at)
{
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    // On release the left button is the one that changed but no longer counts as held, hence the
    // empty button set.
    QMouseEvent event(type, at, at, window.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &event);
}

QImage grabWindow(QWidget& window)
{
    // Paints still pending (a picture just delivered to a view) are done first, so the grab shows
    // the window's state now rather than its last paint.
    window.repaint();
    if (QWindow* handle = window.windowHandle(); handle && handle->screen()) {
        const QPixmap shot = handle->screen()->grabWindow(window.winId());
        if (!shot.isNull())
            return shot.toImage();
    }
    return window.grab().toImage();
}

bool writeWindow(QWidget& window, const QString& path, const char* prefix)
{
    QApplication::processEvents();
    const bool written = grabWindow(window).save(path);
    std::printf("%s%s%s %s\n", prefix ? prefix : "", prefix ? ": " : "", written ? "wrote" : "could not write",
                qPrintable(path));
    return written;
}

std::optional<KiploUI_EffectCategory> editorTabNamed(const QString& text)
{
    QString title = text;
    // Indexing needs the empty check above; only the first letter changes, so "eFFECT" becomes
    // "EFFECT".
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return effectCategoryFromRawValue(title.toStdString());
}

void grantAsAfterOnboarding()
{
    auto& permissions = Permissions::shared();
    for (PermissionKind kind : {PermissionKind::camera, PermissionKind::microphone, PermissionKind::photoLibrary})
        permissions.setStatusForTesting(kind, PermissionStatus::authorized);
    auto& defaults = UserDefaults::standard();
    defaults.set(hasLaunchedBeforeKey, Value(true));
    defaults.set(StartView::completedKey, Value(true));
}

QString newestLibraryVideo()
{
    for (const media::Asset& asset : media::PhotoLibrary::shared().fetchAssets({}))
        if (asset.mediaType == media::AssetMediaType::video)
            return asset.filePath;
    return {};
}

void startLocationUpdates() { LocationUpdateManager::shared().getLocationActiveOnceDecided(); }

} // namespace kiplo::lab
