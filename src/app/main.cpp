// The process entry: the Qt application with the application delegate and the main window
// holding the camera screen.
#include "app/ApplicationShell.h"
#include "app/controls/ControlsGallery.h"
#include "effects/looks/ComposerOverlay.h"
#include "effects/looks/ContactSheet.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// Ctrl+C or a termination request ends the event loop normally, so the termination step runs
// and the settings are written.
void quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kiplo");
    kiplo::Bundle::installTranslations();
    quitOnSignals();
    kiplo::installComposerOverlaySource();

    // kiplo --contact-sheet OUT.png: every film look on a test photo and a few clip frames.
    if (const qsizetype i = QApplication::arguments().indexOf(QStringLiteral("--contact-sheet")); i >= 0) {
        if (i + 1 >= QApplication::arguments().size()) {
            std::fprintf(stderr, "usage: kiplo --contact-sheet OUT.png\n");
            return 2;
        }
        kiplo::looks::ContactSheetOptions options;
        options.progress = [](int row, int rows, const QString& name) {
            std::fprintf(stderr, "[%d/%d] %s\n", row, rows, qPrintable(name));
        };
        QString error;
        if (!kiplo::looks::writeContactSheet(QApplication::arguments().at(i + 1), options, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }

    if (QApplication::arguments().contains(QStringLiteral("--controls-gallery"))) {
        kiplo::ControlsGallery gallery;
        gallery.show();
        return QApplication::exec();
    }

    kiplo::ApplicationShell shell;
    shell.launch(QApplication::arguments().mid(1));
    QApplication::exec();
    return 0;
}
