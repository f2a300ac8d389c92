// kiplo-lab setting-pages: one page of the older settings screen (camera, general or effect) in a
// 600 × 390 window, in a temporary home with the camera-load defaults, printing what a camera
// screen would hear. Once the rows have faded in it prints each row's selected value, then
// taps "<row title>=<value>" through the window 0.6 s apart, printing the rows again after each.

#include "lab/Lab.h"
#include "lab/SettingsStandIns.h"
#include "lab/TemporaryHome.h"
#include "core/settings/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "settings/legacy/ListSettingItem.h"
#include "settings/legacy/OnOffSettingItem.h"
#include "settings/legacy/SettingSubView.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>

namespace kiplo::lab {

namespace {

using ListPage = SettingRowsPage<ListSettingItem>;
using SwitchPage = SettingRowsPage<OnOffSettingItem>;

// The page's rows, whichever kind they are.
struct Rows {
    // At most one of the two lists is filled, because a page holds a single kind of row. The
    // shared pointers keep the items alive while a Rows is in use.
    std::vector<std::shared_ptr<ListSettingItem>> lists;
    std::vector<std::shared_ptr<OnOffSettingItem>> switches;
};

// The page's real type decides which list is filled. A page of neither kind gives two empty lists,
// so nothing is printed for it and every tap on it fails.
Rows rowsOf(SettingSubView& page)
{
    if (auto* lists = dynamic_cast<ListPage*>(&page))
        return {lists->allOnOffSettingItems, {}};
    if (auto* switches = dynamic_cast<SwitchPage*>(&page))
        return {{}, switches->allOnOffSettingItems};
    return {};
}

QString selectedLabel(const ListSettingItem& item)
{
    if (!item.pagerView)
        return {};
    // Only visible items are asked for their cell, so a selected value scrolled out of the strip
    // reads as empty, which prints as "none".
    for (int i : item.pagerView->visibleItems())
        if (auto* cell = qobject_cast<CustomListSettingItemCell*>(item.pagerView->cellForItem(i)); cell && cell->isSelected())
            return cell->label->text();
    return {};
}

// On is asked first and wins if both buttons have the selected style. A missing button counts as
// not selected.
QString selectedLabel(const OnOffSettingItem& item)
{
    if (item.onButton && item.onButton->isSelectedStyle())
        return QStringLiteral("On");
    if (item.offButton && item.offButton->isSelectedStyle())
        return QStringLiteral("Off");
    return {};
}

void printRows(SettingSubView& page)
{
    const Rows rows = rowsOf(page);
    const auto line = [](const QString& title, const QString& label) {
        say("setting-pages: " + title.toStdString() + " selected " + (label.isEmpty() ? std::string("none") : label.toStdString()));
    };
    for (const auto& item : rows.lists)
        line(item->description, selectedLabel(*item));
    for (const auto& item : rows.switches)
        line(item->description, selectedLabel(*item));
}

// Taps "<title>=<label>"; false when the page has no such value.
bool tap(QWidget& window, SettingSubView& page, const QString& text)
{
    const qsizetype eq = text.indexOf('=');
    // Refuses both a missing "=" (-1) and an empty title (0). The split is at the first "=", so
    // "A=b=c" means row "A" and value "b=c".
    if (eq <= 0)
        return false;
    const QString title = text.left(eq), label = text.mid(eq + 1);
    const Rows rows = rowsOf(page);
    for (const auto& item : rows.lists) {
        if (item->description != title || !item->pagerView)
            continue;
        const auto& values = item->values();
        // A value's position in the list is also its item number in the strip: with values a, b,
        // c, tapping "b" aims at the centre of item 1.
        const auto at = std::find(values.begin(), values.end(), label);
        if (at == values.end())
            return false;
        PagerView* strip = item->pagerView;
        // The item's centre is in the strip's coordinates and has to be mapped to the window's,
        // because the press and release are sent to the window.
        const QPointF point = strip->mapTo(&window, strip->itemFrame(int(at - values.begin())).center());
        sendMouse(window, QEvent::MouseButtonPress, point);
        sendMouse(window, QEvent::MouseButtonRelease, point);
        return true;
    }
    for (const auto& item : rows.switches) {
        if (item->description != title)
            continue;
        // The match is exact, case included: "on" finds no button and the tap fails.
        QWidget* button = label == "On" ? static_cast<QWidget*>(item->onButton) : label == "Off" ? item->offButton : nullptr;
        if (!button)
            return false;
        clickCentre(window, button);
        return true;
    }
    return false;
}

// Gives null for an unknown name. The command checks the name against the same three before
// calling, so a new page has to be added in both places.
std::unique_ptr<SettingSubView> pageNamed(const QString& name)
{
    if (name == "camera")
        return std::make_unique<Setting_Camera>();
    if (name == "general")
        return std::make_unique<Settting_General>();
    if (name == "effect")
        return std::make_unique<Setting_Effect>();
    return nullptr;
}

} // namespace

KIPLO_LAB_COMMAND(settingPages, "setting-pages",
                  "[--page camera|general|effect] "
                  "[--tap \"<row title>=<value>\"]... [--grab OUT.png]",
                  "a page of the older settings screen printing what a camera screen would hear")
{
    QStringList rest = args;
    const QString pageName = takeOption(rest, "--page").value_or("camera");
    const auto grabPath = takeOption(rest, "--grab");
    // Each pass removes one --tap from the arguments until none is left, keeping their order,
    // which becomes the order of the taps.
    QStringList taps;
    while (const auto t = takeOption(rest, "--tap"))
        taps << *t;
    if (!rest.isEmpty() || !QStringList{"camera", "general", "effect"}.contains(pageName))
        return usageError("setting-pages");

    // Made before the settings are first touched, so the defaults written below go to this home.
    // It is declared ahead of the window and so outlives it.
    TemporaryHome home;
    if (!home.isValid()) {
        std::fprintf(stderr, "setting-pages: no temporary home\n");
        return 1;
    }
    // As after the camera screen's first load.
    settings_keys::writeCameraLoadDefaults(UserDefaults::standard());
    // Set up before the page exists, so that what the page sends during its own setup can be heard
    // too.
    const auto heard = printWhatTheCameraHears();

    constexpr QSize kWindow(600, 390);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setWindowTitle(QStringLiteral("setting-pages"));
    std::unique_ptr<SettingSubView> owned = pageNamed(pageName);
    // The window becomes the page's parent and deletes it, so the unique pointer gives it up. The
    // raw pointer stays good for the timers, which are bound to the window.
    SettingSubView* page = owned.release();
    page->setParent(&window);
    page->setGeometry(QRect(QPoint(), kWindow));
    // Shown as the settings screen shows a page: set up, then added.
    page->setupIfNeeded();
    page->show();
    window.resize(kWindow);
    window.show();

    // Captured by reference in the timers, which run inside exec() below while this variable is
    // alive. A missed tap or a failed grab sets it to 1 without stopping the run.
    int exitCode = 0;
    // The rows fade in 0.2 s after a 0.2 s wait; their values are read 0.4 s after that.
    constexpr int kFirstReadMs = 800;
    constexpr int kStepMs = 600;
    constexpr int kReadAfterTapMs = 500;
    QTimer::singleShot(kFirstReadMs, &window, [page] { printRows(*page); });
    int at = kFirstReadMs;
    for (const QString& t : taps) {
        // With two taps the clicks come at 1400 and 2000 ms, and the rows are printed at 1900 and
        // 2500 ms. Each read thus falls 100 ms before the next tap, so kReadAfterTapMs has to stay
        // below kStepMs.
        at += kStepMs;
        QTimer::singleShot(at, &window, [&window, &exitCode, page, t] {
            if (!tap(window, *page, t)) {
                std::fprintf(stderr, "setting-pages: nothing to tap named \"%s\"\n", qPrintable(t));
                exitCode = 1;
            }
        });
        QTimer::singleShot(at + kReadAfterTapMs, &window, [page] { printRows(*page); });
    }
    constexpr int kExitMs = 1500;
    // Runs 100 ms before the exit, so that a failed write still reaches the exit code, which is
    // read when the exit timer fires. With no taps the grab is at 2200 ms and the exit at 2300 ms.
    if (grabPath)
        QTimer::singleShot(at + kExitMs - 100, &window, [&window, &exitCode, path = *grabPath] {
            if (!writeWindow(window, path))
                exitCode = 1;
        });
    QTimer::singleShot(at + kExitMs, &window, [&exitCode] { QApplication::exit(exitCode); });
    QApplication::exec();
    return exitCode;
}

} // namespace kiplo::lab
