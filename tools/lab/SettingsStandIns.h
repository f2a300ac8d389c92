#pragma once
// The stand-ins of the settings demos: a camera screen in a fixed state that prints every action
// the settings call on it ("camera-host: <call>[ <value>]"; its reset of a stopped camera prints
// "camera-host: needCameraReset"), a printed line, and a click through the window.

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace kiplo::lab {

enum class CameraState { stopped, running, noWrapper, none };

// "stopped", "running", "no-wrapper" or "none".
std::optional<CameraState> cameraStateNamed(const QString& text);
// Installs the stand-in camera screen as the settings' camera host.
void installStandInHost(CameraState state);
// Prints `line` to stdout at once.
void say(const std::string& line);
// Example deployment values (reserved example hosts) for the links, in the current home's
// configuration file.
void writeExampleDeployment();
// A press and release at the middle of `widget`, through `window`.
void clickCentre(QWidget& window, QWidget* widget);

} // namespace kiplo::lab
