/*
 * Wraps the edit hub in a full-size host widget that the window's navigator can present and
 * dismiss again; the hub reaches that navigator only through the closure set on it here.
 */
#include "ai/screens/hub/DismissAware_AiEdit_UIkit.h"

#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "platform/ui/MainWindow.h"
#include "ui/util/ViewUtils.h"

#include <QPointer>

namespace kiplo {

DismissAware_AiEdit_UIkit::DismissAware_AiEdit_UIkit(AiEdit_NavigateView* rootView, QWidget* parent)
    : QWidget(parent), rootView_(rootView)
{
    setObjectName(QString::fromLatin1(kScreenName));
    // Reparenting hides a widget, so show() must follow it.
    rootView_->setParent(this);
    rootView_->show();
}

void DismissAware_AiEdit_UIkit::resizeEvent(QResizeEvent*) { rootView_->setGeometry(rect()); }

void DismissAware_AiEdit_UIkit::screenDidDisappear() { emit didDisappear(); }

AiEdit_NavigateView* DismissAware_AiEdit_UIkit::presentAiEditHub()
{
    QWidget* root = keyWindowRootViewController();
    auto* window = root ? qobject_cast<MainWindow*>(root->window()) : nullptr;
    if (!window)
        return nullptr;
    auto* hub = new AiEdit_NavigateView;
    auto* host = new DismissAware_AiEdit_UIkit(hub);
    // The pointer is weak and the window is looked up at call time: a host already gone or no
    // longer presented makes this do nothing.
    hub->dismiss = [host = QPointer<DismissAware_AiEdit_UIkit>(host)] {
        if (!host)
            return;
        if (auto* owner = qobject_cast<MainWindow*>(host->window()); owner && owner->navigator().isPresented(host))
            owner->navigator().dismiss(host);
    };
    window->navigator().present(host, QString::fromLatin1(kScreenName));
    return hub;
}

} // namespace kiplo
