#pragma once
// The stand-ins of the settings demos: in place of a camera screen, a printer of what a camera
// screen would hear ("settings: <key> = <value>" for every settings write, "navigator: screen
// closed, <n> left" for every closing), a printed line, and a click through the window.

#include "platform/Cancellable.h"

#include <string>
#include <vector>

class QWidget;

namespace kiplo::lab {

// Prints every write of the standard settings store and every closing the navigator publishes,
// while the returned subscriptions are held.
std::vector<Cancellable> printWhatTheCameraHears();
// Prints `line` to stdout at once.
void say(const std::string& line);
// Example deployment values (reserved example hosts) for the links, in the current home's
// configuration file.
void writeExampleDeployment();
// A press and release at the middle of `widget`, through `window`.
void clickCentre(QWidget& window, QWidget* widget);

} // namespace kiplo::lab
