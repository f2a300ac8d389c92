// kiplo-lab print-studio / print-studio-batch / film-tab: the print studio over the main window,
// one batch of the studio written to files, and the simulator's film tab beside a sample photo.

#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "lens/LensEffectModel.h"
#include "platform/Bundle.h"
#include "platform/OwnFiles.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/FilmSimulatorView.h"
#include "simulation/studio/RandomPhotoDetailView.h"
#include "simulation/studio/RandomPhotoPrintView.h"
#include "simulation/studio/RandomPhotoPrintViewModel.h"
#include "ui/controls/MetalImageViewRepresentable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace kiplo::lab {

namespace {

// The photo as the gallery hands it over: its original, drawn upright.
std::optional<gpu::PlatformImage> readPhoto(const QString& path)
{
    const auto read = gpu::readPhoto(path);
    // The reason for a failure is printed here, so callers only have to turn the empty result into
    // exit code 1.
    if (!read) {
        std::fprintf(stderr, "cannot read an image from %s: %s\n", qPrintable(path), describe(read.error()).c_str());
        return std::nullopt;
    }
    const gpu::PlatformImage& photo = *read;
    return photo.upright();
}

// One entry of combinations.json. Indices are converted to qint64 and the film values to double,
// the number types QJsonValue takes. An absent burn is written as null, so the key is there in
// every entry built here and a burn of 0 stays distinct from none.
QJsonObject combinationJson(const EffectCombination& c, const QString& file)
{
    return {
        {"filmFilterIndex", qint64(c.filmFilterIndex)},
        {"filmOpacity", double(c.filmOpacity)},
        {"filmRadius", double(c.filmRadius)},
        {"filmBloom", double(c.filmBloom)},
        {"lensEffectIndex", qint64(c.lensEffectIndex)},
        {"lensIntensity", c.lensIntensity},
        {"grainStrength", c.grainStrength},
        {"beauty", c.beauty},
        {"burn", c.burn ? QJsonValue(*c.burn) : QJsonValue(QJsonValue::Null)},
        {"printEffectIndex", qint64(c.printEffectIndex)},
        {"file", file},
    };
}

} // namespace

KIPLO_LAB_COMMAND(printStudio, "print-studio", "[PHOTO] [--size WxH] [--grab OUT.png] [--detail N]",
                  "the print studio presented over the main window, PHOTO as its input image; --grab saves the "
                  "window once the batch is shown (with --detail N, result N opened full screen)")
{
    QStringList rest = args;
    // The options are taken out of `rest` one after another, so that what remains can only be the
    // photo's path or a mistake.
    const std::optional<QSize> size = takeSizeOption(rest, QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    if (!size)
        return usageError("print-studio");
    const QString grabPath = takeOption(rest, "--grab").value_or(QString());
    const QString detail = takeOption(rest, "--detail").value_or(QString());
    // An unknown option is refused here; otherwise a lone mistyped "--grb" would pass the count
    // check and be read as the photo's path.
    if (rest.size() > 1 || rest.filter(QRegularExpression("^--")).size() > 0)
        return usageError("print-studio");
    std::optional<gpu::PlatformImage> input;
    // Without a path `input` stays empty and the studio opens with no picture; a path that cannot
    // be read ends the command before any window is made.
    if (rest.size() == 1 && !(input = readPhoto(rest[0])))
        return 1;

    MainWindow window;
    window.resize(*size);
    window.show();
    auto* studio = new RandomPhotoPrintView(input);
    window.navigator().present(studio);
    // Closing the studio ends the command: its destruction quits the event loop, although the main
    // window behind it is still open.
    QObject::connect(studio, &QObject::destroyed, qApp, [] { QApplication::quit(); });
    if (grabPath.isEmpty())
        return QApplication::exec();

    auto& model = studio->viewModel();
    // Grabs after a 700 ms delay, which leaves the window time to lay out and paint what was just
    // set. The path is captured by value for the delayed call, and the window is the timer's
    // context, so the call is dropped if the window goes first. The save's outcome becomes the
    // exit code of the running event loop.
    auto grab = [&window, grabPath] {
        QTimer::singleShot(700, &window, [&window, grabPath] {
            const bool saved = window.grab().save(grabPath);
            std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(grabPath));
            QApplication::exit(saved ? 0 : 1);
        });
    };
    // With no photo there is no batch whose end could trigger the grab, so it is scheduled
    // directly.
    if (!input) {
        grab();
        return QApplication::exec();
    }
    // The first value is dropped and true is ignored, so the grab waits for a false that arrives
    // after subscribing. `done` stays in scope until the event loop returns, which keeps the
    // subscription for the whole run.
    auto done = model.isProcessing.subscribeDropFirst([&](bool processing) {
        if (processing)
            return;
        const auto images = model.processedImages.value();
        // Results are counted from 1 on the command line: "--detail 3" opens images[2]. Text that
        // is no number converts to 0 and gives -1, which the range check below rejects like a
        // number past the end; the window is then grabbed with no result opened.
        const int n = detail.toInt() - 1;
        if (!detail.isEmpty() && n >= 0 && n < int(images.size()))
            model.selectedImageForDetail = images[size_t(n)];
        grab();
    });
    return QApplication::exec();
}

KIPLO_LAB_COMMAND(printStudioBatch, "print-studio-batch", "PHOTO OUTDIR",
                  "one print studio batch of PHOTO written as result-1.jpg … result-9.jpg and combinations.json")
{
    if (args.size() != 2)
        return usageError("print-studio-batch");
    const auto photo = readPhoto(args[0]);
    if (!photo)
        return 1;
    const QDir out(args[1]);
    // Parent directories are made as well, and a directory that already exists counts as success.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out.path()));
        return 1;
    }

    auto model = makeRandomPhotoPrintViewModel();
    QElapsedTimer clock;
    // Subscribed before the batch is started, so that its end is seen; the quit makes the exec()
    // below return and lets the writing begin.
    auto done = model->isProcessing.subscribeDropFirst([](bool processing) {
        if (!processing)
            QApplication::quit();
    });
    // The photo has to be in the model before generateRandomPhotos, which is given only the number
    // of results.
    model->selectedImage = *photo;
    clock.start();
    model->generateRandomPhotos(RandomPhotoPrintView::kBatchSize);
    QApplication::exec();
    // Read before any JPEG is encoded, so the time covers the batch alone: 2500000000 ns gives 2.5
    // s.
    const double seconds = clock.nsecsElapsed() / 1e9;

    const auto films = model->allFilmFilters();
    const auto& lenses = model->allLensEffects();
    QJsonArray combinations;
    int failures = 0;
    const auto images = model->processedImages.value();
    for (size_t i = 0; i < images.size(); ++i) {
        const QString file = QStringLiteral("result-%1.jpg").arg(i + 1);
        QSaveFile f(out.filePath(file));
        const QByteArray jpeg = images[i]->jpegData(0.9);
        // The checks run left to right: an image that encodes to nothing never opens its file, and
        // a true result from commit counts as a failure. QSaveFile leaves an existing file of that
        // name alone until the commit. A failed result is counted and the loop goes on, so its
        // combination is still listed.
        if (jpeg.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size() || kiplo::OwnFiles::commit(f)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(file)));
            ++failures;
        }
        // Combinations are looked up by the image itself, not by its position. An image without
        // one is reported as untouched, and its JSON entry holds the file name only.
        const auto known = model->imageCombinations().find(images[i]);
        if (known == model->imageCombinations().end()) {
            combinations.append(QJsonObject{{"file", file}});
            std::printf("%s\tuntouched\n", qPrintable(file));
            continue;
        }
        const auto& c = known->second;
        combinations.append(combinationJson(c, file));
        // The combination's film and lens indices point into this model's own lists, which turns
        // them into names. The temporary byte array with the burn lives until printf returns, so
        // its pointer stays valid for the call; "-" stands for no burn.
        std::printf("%s\t%s\t%s\tprint %lld\tburn %s\n", qPrintable(file), films[size_t(c.filmFilterIndex)].c_str(),
                    lenses[size_t(c.lensEffectIndex)]->name().c_str(), static_cast<long long>(c.printEffectIndex),
                    c.burn ? QByteArray::number(*c.burn, 'f', 2).constData() : "-");
    }
    QSaveFile json(out.filePath("combinations.json"));
    const QByteArray text = QJsonDocument(combinations).toJson();
    if (!json.open(QIODevice::WriteOnly) || json.write(text) != text.size() || kiplo::OwnFiles::commit(json)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath("combinations.json")));
        ++failures;
    }
    // The summary goes to stderr, which leaves stdout with just the tab-separated rows, one per
    // result.
    std::fprintf(stderr, "batch of %zu from %dx%d in %.2f s\n", images.size(), photo->pixelSize().width(),
                 photo->pixelSize().height(), seconds);
    return failures == 0 ? 0 : 1;
}

KIPLO_LAB_COMMAND(filmTab, "film-tab", "[PHOTO] [--grab OUT.png]",
                  "the simulator's film tab beside a sample photo re-rendered through the film simulator on every "
                  "change (a temporary home keeps the strengths out of the user's settings)")
{
    QStringList rest = args;
    const QString grabPath = takeOption(rest, "--grab").value_or(QString());
    if (rest.size() > 1)
        return usageError("film-tab");
    // Made before the shared model is first used here, and destroyed after the window, since
    // locals go in reverse order.
    TemporaryHome home;
    gpu::PlatformImage photo;
    if (rest.size() == 1) {
        const auto read = readPhoto(rest[0]);
        if (!read)
            return 1;
        photo = *read;
    } else {
        photo = gpu::PlatformImage(Bundle::image("RT_Leica.png"));
    }

    QWidget window;
    window.setWindowTitle("Kiplo — film tab");
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    window.setAutoFillBackground(true);
    window.resize(620, 520);
    auto* row = new QHBoxLayout(&window);
    auto* preview = new gpu::ImageView(&window);
    MetalImageViewRepresentable(preview).makeView();
    // The stretch of 1 gives the preview all the width that the tab, fixed at 160, leaves over.
    row->addWidget(preview, 1);
    FilmSimulatorModel& model = FilmSimulatorModel::shared();
    // Resized once and kept: each render starts from this unfiltered picture, so film effects
    // never pile up on an earlier result, and a change does not repeat the resizing.
    const gpu::Image source = resizeRenderImage(makeRenderImage(photo), 1200);
    auto render = [preview, &model, source] {
        preview->setImage(Kiplo_GpuContextHelper::shared().flattenImage(model.applyFilmEffects(source)));
    };
    auto* tab = new FilmSimulatorView(model, render, &window);
    tab->setFixedWidth(160);
    row->addWidget(tab);
    window.show();
    // The first picture is rendered by hand, as the tab calls `render` for changes only.
    render();
    // The delay lets the first render reach the screen before the window is grabbed; the save's
    // outcome sets the exit code.
    if (!grabPath.isEmpty())
        QTimer::singleShot(800, &window, [&window, grabPath] {
            const bool saved = window.grab().save(grabPath);
            std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(grabPath));
            QApplication::exit(saved ? 0 : 1);
        });
    return QApplication::exec();
}

} // namespace kiplo::lab
