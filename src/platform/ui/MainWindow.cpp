/*
 * Builds the top-level window, keeps the root screen at the bottom filling it, and owns the
 * navigator whose screens lie above. Each resize passes through resizeEvent to the root and then
 * to the navigator, while window state changes leave as minimizedChanged.
 */
#include "platform/ui/MainWindow.h"

#include "platform/MotionProvider.h"
#include "platform/ui/Navigator.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>

namespace kiplo {

namespace {
QPointer<MainWindow> g_instance;
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), navigator_(std::make_unique<Navigator>(this))
{
    setWindowTitle("Kiplo");
    resize(defaultWidth, defaultHeight);
    setMinimumSize(200, 300);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    g_instance = this;
    Navigator::setMain(navigator_.get());
}

MainWindow::~MainWindow()
{
    // A window created later may have registered its own navigator, which must stay.
    if (Navigator::main() == navigator_.get())
        Navigator::setMain(nullptr);
}

MainWindow* MainWindow::instance() { return g_instance.data(); }

void MainWindow::setRootScreen(QWidget* screen)
{
    if (root_ == screen)
        return;
    if (root_)
        root_->deleteLater();
    root_ = screen;
    if (!root_)
        return;
    if (dynamic_cast<LandscapeOnlyScreen*>(screen)) {
        MotionProvider::shared().setRestingOrientation(DeviceOrientation::landscapeLeft);
        // Qt sets this attribute at the first explicit show or hide; from then on the size is left
        // alone.
        if (!testAttribute(Qt::WA_WState_ExplicitShowHide))
            resize(landscapeWidth, landscapeHeight);
    }
    root_->setParent(this);
    root_->setGeometry(rect());
    root_->show();
    // Presented screens are children of this window too, so a new root must go beneath them.
    root_->lower();
}

QWidget* MainWindow::rootScreen() const { return root_; }

Navigator& MainWindow::navigator() { return *navigator_; }

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (root_)
        root_->setGeometry(rect());
    navigator_->layoutScreens();
}

void MainWindow::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Maximising also arrives here, so listeners can get the same value twice.
    if (e->type() == QEvent::WindowStateChange)
        emit minimizedChanged(isMinimized());
}

} // namespace kiplo
