#pragma once
// The camera screen's lens button: three tiny icons over red level meters telling whether the
// simulator's lens, film and print stages are on and how strongly. Each icon opens the camera
// simulator (the film and print icons on their tab), then the button's target is told.

#include "platform/Cancellable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QPainterPath;

namespace kiplo {

class CameraSimulatorModel;
class FilmSimulatorModel;
class LensSimulatorModel;
class PrintSimulatorModel;

// The content: the icons of the lens (0), film (1) and print (2) stages, each 22 × 22 over its
// meter, 3 points apart, following the four shared models.
class Lens_Button_UI : public QWidget {
    Q_OBJECT
public:
    static constexpr double kIconSize = 22;
    static constexpr double kSpacing = 3;

    explicit Lens_Button_UI(std::function<void()> action, QWidget* parent = nullptr);
    ~Lens_Button_UI() override;

    LensSimulatorModel& lensModel;
    FilmSimulatorModel& filmModel;
    PrintSimulatorModel& printModel;

    // Whether a stage is on, its level (single precision; 1 or more fills the meter) and its
    // icon's colour (white, or white at 50 % when off).
    bool isActive(int kind) const;
    float effectLevel(int kind) const;
    QColor iconColor(int kind) const;
    // The red bar's height in a meter (level × 22, at most the meter).
    double barHeight(int kind) const;
    // The bar's outline in a w × h box: square top, corners of 4 at the bottom.
    static QPainterPath barPath(double w, double h);

    QRectF iconFrame(int kind) const;
    // Presents a new simulator (the film and print kinds on their tab, posting "SwitchToFilmTab"
    // or "SwitchToPrintTab" after it) when there is a navigator, then runs the action.
    void openSimulator(int kind);

    QSize sizeHint() const override { return {78, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> action_;
    std::vector<Cancellable> observers_;
};

class Lens_Button : public QWidget {
    Q_OBJECT
public:
    explicit Lens_Button(QWidget* parent = nullptr);
    ~Lens_Button() override;

    // The object and method (a slot or invokable, without arguments) told after a tap. A null
    // target keeps the previous pair.
    void setTarget(QObject* target, const char* method);
    // Invokes the method on the target when both are set.
    void handleTap();

    Lens_Button_UI* content() const { return content_; }
    QObject* actionTarget() const { return actionTarget_; }
    QByteArray actionSelector() const { return actionSelector_; }

private:
    void setupContent();

    Lens_Button_UI* content_ = nullptr;
    QPointer<QObject> actionTarget_;
    QByteArray actionSelector_;
};

} // namespace kiplo
