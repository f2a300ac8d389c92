#pragma once
// What the settings tests share: the settings writes a page made, in order ("key_screenSize 1"),
// which is all a page does for the camera (the camera observes the keys it uses), and a black
// window to show a page in.

#include "PaintedWindow.h"
#include "platform/Cancellable.h"
#include "platform/UserDefaults.h"

#include <QPalette>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace kiplo::testing {

// Every write of the standard settings store from now on, as "<key> <value>" (the value as
// Value::describe() gives it; "none" for a removal).
class RecordedWrites {
public:
    RecordedWrites()
        : subscription_(UserDefaults::standard().onChange([writes = writes_](const std::string& key) {
              const std::optional<Value> value = UserDefaults::standard().object(key);
              writes->push_back(key + " " + (value ? value->describe() : std::string("none")));
          }))
    {
    }
    const std::vector<std::string>& operator()() const { return *writes_; }
    void clear() { writes_->clear(); }

private:
    std::shared_ptr<std::vector<std::string>> writes_ = std::make_shared<std::vector<std::string>>();
    Cancellable subscription_;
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
