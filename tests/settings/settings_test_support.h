#pragma once
// A camera host of the settings' own for tests: a camera screen in a fixed state that records
// every action called on it ("needCameraReset", "setScreenSize 1", …), its reset of a stopped
// camera included as "needCameraReset".

#include "PaintedWindow.h"
#include "settings/SettingsCameraHost.h"

#include <QPalette>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace kiplo::testing {

class RecordingCameraHost {
public:
    enum class Camera { stopped, running, noWrapper, none };

    explicit RecordingCameraHost(Camera camera = Camera::stopped) : state_(std::make_shared<State>())
    {
        state_->camera = camera;
        install();
    }
    ~RecordingCameraHost() { setSettingsCameraHost({}); }
    RecordingCameraHost(const RecordingCameraHost&) = delete;
    RecordingCameraHost& operator=(const RecordingCameraHost&) = delete;

    void setCamera(Camera camera) { state_->camera = camera; }
    const std::vector<std::string>& calls() const { return state_->calls; }
    void clear() { state_->calls.clear(); }

private:
    struct State {
        Camera camera = Camera::stopped;
        std::vector<std::string> calls;
        bool screen() const { return camera != Camera::none; }
        void record(std::string call)
        {
            if (screen())
                calls.push_back(std::move(call));
        }
    };

    void install()
    {
        const std::shared_ptr<State> s = state_;
        SettingsCameraHost host;
        host.hasSessionWrapper = [s] { return s->camera == Camera::stopped || s->camera == Camera::running; };
        host.resetCameraWhenStopped = [s] {
            if (s->camera == Camera::stopped)
                s->record("needCameraReset");
        };
        host.setScreenSize = [s](int index) { s->record("setScreenSize " + std::to_string(index)); };
        host.setAutoFocus = [s](bool on) { s->record(std::string("setAutoFocus ") + (on ? "true" : "false")); };
        host.setFocusControlAlpha = [s](double a) { s->record("setFocusControlAlpha " + std::to_string(a)); };
        host.setGridVisible = [s](bool on) { s->record(std::string("setGridVisible ") + (on ? "true" : "false")); };
        host.needCameraReset = [s] { s->record("needCameraReset"); };
        host.refreshScreenRatio = [s] { s->record("refreshScreenRatio"); };
        host.updateGrid = [s] { s->record("updateGrid"); };
        host.unblockVolumeShutter = [s] { s->record("unblockVolumeShutter"); };
        host.openSettings = [s] { s->record("openSettings"); };
        setSettingsCameraHost(std::move(host));
    }

    std::shared_ptr<State> state_;
};

// A window on black, the settings screen's ground, with `content` filling it (so coordinates in
// the content are the window's).
class BlackGround {
public:
    BlackGround(QWidget* content, QSize size)
    {
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, Qt::black);
        window_.setPalette(palette);
        window_.setAutoFillBackground(true);
        content->setParent(&window_);
        content->setGeometry(QRect(QPoint(), size));
        content->show();
        shown_ = showWindow(&window_, size);
    }
    bool shown() const { return shown_; }
    QWidget* window() { return &window_; }

private:
    QWidget window_;
    bool shown_ = false;
};

} // namespace kiplo::testing
