// kiplo-lab settings-legacy: a screen of the older settings generation over the main window, in a
// temporary home with the camera-load defaults, printing what a camera screen would hear and a
// recording opener printing "opened: <url>": the older settings screen slid in through
// its presentation, its more page, or the about screen. After the load it prints what it shows,
// then taps "page:<i>" (the column's cell) or a more-page title through the window 0.6 s apart.

#include "lab/Lab.h"
#include "lab/SettingsStandIns.h"
#include "lab/TemporaryHome.h"
#include "core/settings/SettingsKeys.h"
#include "platform/Desktop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "settings/legacy/MenuViewController.h"
#include "settings/legacy/SettingSubView.h"
#include "settings/legacy/Setting_FilmProcess.h"
#include "ui/controls/CommonButton.h"
#include "settings/legacy/Setting_Print.h"
#include "effects/print/BasicEffectClass.h"
#include "settings/legacy/Setting_more.h"
#include "settings/legacy/SettingsViewController.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <cstdio>

namespace kiplo::lab {

namespace {

// Drops the namespace: in "a::B" the last colon is at 2, so the name starts at 3. Without a colon
// the search gives -1 and the whole name is kept.
QString className(const QObject* object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(':') + 1);
}

// What a name means depends on the screen, so the screen's type is tried first. Pages that sit in
// a plain holder are found as its children instead. Null means there is nothing to tap, which the
// caller reports.
QWidget* tapTarget(QWidget* screen, const QString& name)
{
    if (auto* older = qobject_cast<SettingsViewController*>(screen)) {
        if (name.startsWith("page:")) {
            bool ok = false;
            const int index = name.mid(5).toInt(&ok);
            // Cells are counted from 0. The bounds are checked here because indexing the vector
            // does not check them; "page:x" and an index past the last cell both give null.
            return ok && index >= 0 && index < int(older->cells().size()) ? older->cells()[std::size_t(index)] : nullptr;
        }
        if (name == "close")
            return older->closeButton;
        if (name == "aperture")
            return older->apertureButton;
        // Other names are looked up on the more page, but only while the older screen is showing
        // it. An earlier "page:" tap may have to bring it up first.
        if (auto* more = qobject_cast<Setting_more*>(older->shownPage()))
            return more->button(name);
        return nullptr;
    }
    if (auto* more = qobject_cast<Setting_more*>(screen))
        return more->button(name);
    // Menu buttons are found by object name, the same names printMenu prints, so its output can be
    // used for --tap.
    if (auto* menu = qobject_cast<MenuViewController*>(screen))
        return menu->findChild<QAbstractButton*>(name);
    if (auto* film = screen->findChild<Setting_FilmProcess*>(); film && name == "previewOnOffBtn")
        return film->previewOnOffBtn;
    if (auto* film = screen->findChild<Setting_FilmProcess*>(); film && name.startsWith("sample:")) {
        bool ok = false;
        const int tag = name.mid(7).toInt(&ok);
        // Samples are matched by their "tag" property and not by their place in the list:
        // "sample:3" is the button tagged 3, wherever it stands.
        for (QAbstractButton* button : film->sampleImageButtons)
            if (ok && button->property("tag").toInt() == tag)
                return button;
        return nullptr;
    }
    if (auto* print = screen->findChild<Setting_Print*>(); print && name.startsWith("style:")) {
        bool ok = false;
        const int row = name.mid(6).toInt(&ok);
        // Here the number is the row's position, from 0 up to one less than the number of cells.
        return ok && row >= 0 && row < int(print->cells().size()) ? print->cells()[std::size_t(row)] : nullptr;
    }
    return nullptr;
}

// A negative row means no selection and prints "none". Otherwise the row is also the index into
// the style list, so the cells and that list must keep the same order.
void printSelection(Setting_Print& print)
{
    const int row = print.selectedRow();
    say("settings-legacy: print selected " +
        (row < 0 ? std::string("none")
                 : std::to_string(row) + " " + Setting_Print::printStyleList()[std::size_t(row)]->name()));
}

// Prints the marked options on one line, then each label and button with its object name before
// its text, so a line can be traced to its widget whatever the text says.
void printMenu(MenuViewController& menu)
{
    QStringList marked;
    for (MenuButton* button : menu.optionButtons())
        if (button->isSelectedStyle())
            marked << button->objectName();
    say("settings-legacy: marked " + marked.join(' ').toStdString());
    for (QLabel* label : {menu.label_aspect, menu.label_focus, menu.label_location, menu.label_dateprint, menu.label_powermode,
                          menu.label_autosave, menu.label_gridview, menu.label_selfieBeauty, menu.label_filmgrain})
        say("settings-legacy: " + label->objectName().toStdString() + " " + label->text().toStdString());
    for (QAbstractButton* button : {menu.button_review, menu.button_instagram, menu.button_store, menu.button_feedback, menu.button_close})
        say("settings-legacy: " + button->objectName().toStdString() + " " + button->text().toStdString());
}

} // namespace

KIPLO_LAB_COMMAND(settingsLegacy, "settings-legacy",
                  "[--screen older|menu|more|about|print|film-process|lens] [--tap NAME]... [--close] "
                  "[--grab OUT.png]",
                  "a screen of the older settings generation over the main window printing what a camera screen would hear")
{
    QStringList rest = args;
    const QString screenName = takeOption(rest, "--screen").value_or("older");
    const auto grabPath = takeOption(rest, "--grab");
    QStringList taps;
    while (const auto t = takeOption(rest, "--tap"))
        taps << *t;
    // Works as a last tap named "close", wherever it stands among the arguments: "--close --tap
    // page:1" taps page:1 first.
    if (rest.removeAll("--close") > 0)
        taps << QStringLiteral("close");
    if (!rest.isEmpty() || !QStringList{"older", "menu", "more", "about", "print", "film-process", "lens"}.contains(screenName))
        return usageError("settings-legacy");

    // Everything below that writes settings comes after this home is made and found valid. Being
    // declared before the window, it is still there while the screens are destroyed.
    TemporaryHome home;
    if (!home.isValid()) {
        std::fprintf(stderr, "settings-legacy: no temporary home\n");
        return 1;
    }
    writeExampleDeployment();
    settings_keys::writeCameraLoadDefaults(UserDefaults::standard());
    const auto heard = printWhatTheCameraHears();
    Desktop::setHandledSchemes(QStringList{"http", "https", "mailto"});
    // Links are printed instead of being opened. Returning true reports each one as opened.
    Desktop::setOpener([](const QString& url) {
        say("opened: " + url.toStdString());
        return true;
    });

    MainWindow window;
    auto* root = new QWidget;
    root->setStyleSheet(QStringLiteral("background: #202020;"));
    window.setRootScreen(root);
    window.resize(MainWindow::landscapeWidth, MainWindow::landscapeHeight);
    window.show();
    Navigator* navigator = Navigator::main();
    if (!navigator) {
        std::fprintf(stderr, "settings-legacy: no navigator\n");
        return 1;
    }
    // Turns null by itself when the widget is deleted, as a tap that closes the screen may cause.
    // The timers hold copies and test them, so a later tap reports that there is nothing to tap.
    QPointer<QWidget> screen;
    if (screenName == "older") {
        auto* older = new SettingsViewController;
        screen = older;
        navigator->present(older, SettingsViewController::presentation());
    } else if (screenName == "menu") {
        auto* menu = new MenuViewController;
        screen = menu;
        navigator->present(menu);
    } else if (screenName == "print" || screenName == "lens" || screenName == "film-process") {
        // These are pages and not whole screens, so a holder with a black background and no
        // margins presents them. `screen` is set to the holder, and the timers find the page among
        // its children.
        auto* holder = new QWidget;
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, Qt::black);
        holder->setPalette(palette);
        holder->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        if (screenName == "print") {
            layout->addWidget(new Setting_Print);
        } else if (screenName == "film-process") {
            auto* film = new Setting_FilmProcess;
            layout->addWidget(film);
            // The film page is set up explicitly once it is in the layout; the print and lens
            // pages are only added.
            film->setupIfNeeded();
        } else {
            layout->addWidget(new Setting_Lens);
        }
        navigator->present(holder);
        screen = holder;
    } else if (screenName == "more") {
        auto* holder = new QWidget;
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, Qt::black);
        holder->setPalette(palette);
        holder->setAutoFillBackground(true);
        auto* more = new Setting_more;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(more);
        navigator->present(holder);
        // Points at the page and not at its holder, because tapTarget and the first print cast the
        // screen itself to Setting_more.
        screen = more;
    } else {
        // Only "about" can get here, since the name was checked against the list of screens above.
        auto* about = new AboutController;
        screen = about;
        navigator->present(about);
    }

    int exitCode = 0;
    constexpr int kFirstReadMs = 600;
    constexpr int kStepMs = 600;
    // Screens that are presented themselves are recognised by a cast, pages in a holder by a
    // search of its children. A screen that is already gone matches no branch and prints nothing.
    QTimer::singleShot(kFirstReadMs, &window, [screen] {
        if (auto* older = qobject_cast<SettingsViewController*>(screen.data())) {
            SettingSubView* page = older->shownPage();
            say("settings-legacy: showing " + (page ? className(page).toStdString() : std::string("none")));
        } else if (auto* more = qobject_cast<Setting_more*>(screen.data())) {
            say("settings-legacy: more buttons " + std::to_string(more->buttons().size()) + " in rows " +
                std::to_string(more->rows().size()));
        } else if (auto* menu = qobject_cast<MenuViewController*>(screen.data())) {
            printMenu(*menu);
        } else if (auto* print = screen ? screen->findChild<Setting_Print*>() : nullptr) {
            printSelection(*print);
        } else if (auto* film = screen ? screen->findChild<Setting_FilmProcess*>() : nullptr) {
            say("settings-legacy: film-process buttons " + std::to_string(film->sampleImageButtons.size()) + ", sample " +
                std::to_string(film->sampleTag));
        } else if (auto* lens = screen ? screen->findChild<Setting_Lens*>() : nullptr) {
            say("settings-legacy: lens children " + std::to_string(lens->children().size()));
        } else if (auto* about = qobject_cast<AboutController*>(screen.data())) {
            say("settings-legacy: about text \"" + about->textView->toPlainText().toStdString() + "\"");
        }
    });
    int at = kFirstReadMs;
    for (const QString& t : taps) {
        // The first tap comes at 1200 ms and the second at 1800 ms. With two taps the grab is then
        // at 3200 ms and the exit at 3300 ms.
        at += kStepMs;
        QTimer::singleShot(at, &window, [&window, &exitCode, screen, t] {
            // Looked up when the tap fires and not when it is scheduled, so a tap can reach a
            // button on a page that an earlier tap opened.
            QWidget* target = screen ? tapTarget(screen, t) : nullptr;
            if (!target) {
                std::fprintf(stderr, "settings-legacy: nothing to tap named \"%s\"\n", qPrintable(t));
                // The run goes on with the remaining taps, and the failure shows in the exit code
                // at the end.
                exitCode = 1;
                return;
            }
            // The click is aimed at a place in the window, so a menu button that is scrolled out
            // of view has to be brought in first.
            if (auto* menu = qobject_cast<MenuViewController*>(screen.data()))
                menu->scrollView->ensureWidgetVisible(target);
            clickCentre(window, target);
            if (auto* print = screen->findChild<Setting_Print*>()) {
                QPointer<Setting_Print> page = print;
                // Read 300 ms after the click, halfway to the next tap, so the line shows this
                // tap's result. The page is the timer's context, so nothing is printed if it is
                // deleted before then.
                QTimer::singleShot(300, page, [page] { printSelection(*page); });
            }
            // Only "page:" taps print the page shown, and they read it straight after the click,
            // without a delay.
            if (auto* older = qobject_cast<SettingsViewController*>(screen.data()); older && t.startsWith("page:")) {
                SettingSubView* page = older->shownPage();
                say("settings-legacy: showing " + (page ? className(page).toStdString() : std::string("none")));
            }
        });
    }
    constexpr int kExitMs = 1500;
    // Written 100 ms before the exit, so the picture shows the state after the last tap and a
    // failed write still counts in the exit code.
    if (grabPath)
        QTimer::singleShot(at + kExitMs - 100, &window, [&window, &exitCode, path = *grabPath] {
            if (!writeWindow(window, path))
                exitCode = 1;
        });
    // The code is captured by reference and read when the timer fires, so failures of earlier taps
    // and of the grab are included.
    QTimer::singleShot(at + kExitMs, &window, [&exitCode] { QApplication::exit(exitCode); });
    QApplication::exec();
    return exitCode;
}

} // namespace kiplo::lab
