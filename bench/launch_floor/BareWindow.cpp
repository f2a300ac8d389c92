// The floor of bench_launch: a bare Qt Widgets window, linked with Qt alone. Prints
// "bare window <main> <window>": the seconds since the process began at main and at the window's
// first paint (the clock of the application's "⏱ [Launch]" line), and quits.

#include "shell/LaunchTimeline.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow : public QWidget {
public:
    explicit BareWindow(double atMain) : atMain_(atMain) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::black);
        if (painted_)
            return;
        painted_ = true;
        std::printf("bare window %.4f %.4f\n", atMain_, kiplo::secondsSinceProcessStart());
        std::fflush(stdout);
        QApplication::quit();
    }

private:
    double atMain_ = 0;
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    const double atMain = kiplo::secondsSinceProcessStart();
    QApplication app(argc, argv);
    BareWindow window(atMain);
    window.resize(390, 844);
    window.show();
    return QApplication::exec();
}
