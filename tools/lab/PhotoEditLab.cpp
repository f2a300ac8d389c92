// kiplo-lab photo-edit: a photo through the photo edit view model, as the editor renders it.

#include "engine/KiploEffectSettings.h"
#include "engine/KiploPhotoEditViewModel.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "lab/Lab.h"
#include "platform/Log.h"
#include "platform/OwnFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Runs the event loop (and with it the main queue) until `done` or `seconds` pass.
bool runUntil(const std::function<bool()>& done, int seconds)
{
    // `done` is asked before the clock is, so a condition that already holds succeeds without a
    // turn of the loop, even with `seconds` at 0.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        // Without WaitForMoreEvents this returns as soon as nothing is pending. The 20 ms are a
        // ceiling, so `done` is polled often and a busy queue cannot hold off the time check for
        // long.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Watches the log for the first line starting with any of `prefixes` while it lives.
class LineWatch {
public:
    explicit LineWatch(std::vector<std::string> prefixes) : prefixes_(std::move(prefixes))
    {
        // The sink holds `this`, so the object has to stay where it was built. The sink it
        // replaces is kept, called after it for each line and put back by the destructor, so
        // watches that overlap must end in the reverse order of their making.
        previous_ = kiplo::setLogSink([this](const std::string& line) {
            for (const auto& p : prefixes_)
                if (line.rfind(p, 0) == 0) {
                    // The log line may come from another thread than the one polling seen(). The
                    // lock ends with this block, before the previous sink is called.
                    std::lock_guard lock(mutex_);
                    if (!seen_)
                        seen_ = line;
                }
            if (previous_)
                previous_(line);
        });
    }
    ~LineWatch() { kiplo::setLogSink(previous_); }
    bool seen() const
    {
        std::lock_guard lock(mutex_);
        return seen_.has_value();
    }
    // The line seen (empty before).
    std::string line() const
    {
        std::lock_guard lock(mutex_);
        return seen_.value_or(std::string());
    }

private:
    std::vector<std::string> prefixes_;
    kiplo::LogSink previous_;
    mutable std::mutex mutex_;
    std::optional<std::string> seen_;
};

// Follows the model's renders and frame steps through its log lines.
class RenderWatch {
public:
    RenderWatch()
    {
        previous_ = kiplo::setLogSink([this](const std::string& line) {
            if (line == "🎛️ Applying all effects")
                ++renders_;
            else if (line.rfind("✅ Updated current image with", 0) == 0)
                framed_ = renders_.load();
            if (previous_)
                previous_(line);
        });
    }
    ~RenderWatch() { kiplo::setLogSink(previous_); }
    // Two renders begun and one frame step logged between them give renders_ 2 and framed_ 1:
    // false until the next frame line stores 2. The test for > 0 keeps the initial 0 == 0 from
    // passing as a finished render.
    bool lastOneFramed() const { return renders_ > 0 && framed_ == renders_; }

private:
    kiplo::LogSink previous_;
    std::atomic<int> renders_{0};
    std::atomic<int> framed_{0};
};

} // namespace

KIPLO_LAB_COMMAND(photoEdit, "photo-edit", "IN OUT.png [--settings RECORD.json] [--save-to-album]",
                  "a photo through the photo edit view model: the stored (or given) settings record, the print "
                  "and the shared frame; optionally saved to the KIPLO album")
{
    QStringList rest = args;
    const bool saveToAlbum = rest.removeAll(QStringLiteral("--save-to-album")) > 0;
    QString recordPath;
    if (const int i = int(rest.indexOf(QStringLiteral("--settings"))); i >= 0) {
        if (i + 1 >= rest.size())
            return kiplo::lab::usageError("photo-edit");
        recordPath = rest.at(i + 1);
        // Taking out the option with its value leaves the two paths wherever the option stood. A
        // second --settings would stay in `rest` and fail the count below.
        rest.remove(i, 2);
    }
    if (rest.size() != 2)
        return kiplo::lab::usageError("photo-edit");

    std::optional<kiplo::KiploEffectSettings> record;
    if (!recordPath.isEmpty()) {
        QFile file(recordPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "Cannot read %s: %s\n", qPrintable(recordPath), qPrintable(file.errorString()));
            return 1;
        }
        const QByteArray text = file.readAll();
        auto decoded = kiplo::KiploEffectSettings::decoded(text.toStdString());
        if (!decoded) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(recordPath), decoded.error().message.c_str());
            return 1;
        }
        record = *decoded;
    }
    const auto read = kiplo::gpu::readPhoto(rest.at(0));
    if (!read) {
        std::fprintf(stderr, "Cannot read the photo %s: %s\n", qPrintable(rest.at(0)), describe(read.error()).c_str());
        return 1;
    }
    const QImage photo = read->uprightBitmap();
    // QSaveFile writes beside the target and replaces it at the commit, so each failure from here
    // to the commit leaves an existing OUT as it was. Opening it now reports an unwritable target
    // before the wait for the render.
    QSaveFile out(rest.at(1));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(rest.at(1)), qPrintable(out.errorString()));
        return 1;
    }

    kiplo::KiploPhotoEditViewModel model;
    // Hooked in before load(), so that a render line logged during the load is counted too.
    RenderWatch renders;
    model.load(kiplo::gpu::Image::fromQImage(photo, !photo.hasAlphaChannel()));
    if (record)
        model.effectSettings = *record;
    // A new filter renders after a short pause; the frame step of the last render runs on a
    // later turn of the main queue, and its result on the one after.
    QElapsedTimer pause;
    pause.start();
    // The 300 ms floor matters when a record was assigned: the render from the load may be framed
    // already, and without the floor the wait would end before the record's own render began.
    if (!runUntil([&] { return pause.elapsed() > 300 && renders.lastOneFramed(); }, 30)) {
        std::fprintf(stderr, "The frame step did not run\n");
        return 1;
    }
    QApplication::processEvents();
    const auto current = model.currentImage.value();
    const auto rendered = current ? kiplo::Kiplo_GpuContextHelper::shared().uiImage(*current) : std::nullopt;
    // The order counts: the commit is reached only once the PNG is fully encoded, and a true
    // result from it means failure.
    if (!rendered || !rendered->uprightBitmap().save(&out, "PNG") || kiplo::OwnFiles::commit(out)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(rest.at(1)));
        return 1;
    }
    std::printf("%s\t%dx%d\n", qPrintable(rest.at(1)), rendered->uprightBitmap().width(), rendered->uprightBitmap().height());
    if (saveToAlbum) {
        // The watch starts before the save, so an answer logged during the call itself is caught.
        // One prefix stands for success and two for failure, so a failed save ends the wait as
        // well instead of using up the 60 s.
        LineWatch saved({"Image successfully saved to album", "Error saving image: ", "No current image available"});
        model.saveToAlbum();
        if (!runUntil([&] { return saved.seen(); }, 60)) {
            std::fprintf(stderr, "The album did not answer\n");
            return 1;
        }
        // The failing line itself becomes the error text. OUT is already committed by now and
        // stays, although the exit code is 1.
        if (saved.line().rfind("Image successfully saved to album", 0) != 0) {
            std::fprintf(stderr, "%s\n", saved.line().c_str());
            return 1;
        }
    }
    return 0;
}
