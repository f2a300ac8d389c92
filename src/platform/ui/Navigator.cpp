#include "platform/ui/Navigator.h"

#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace kiplo {

namespace {
Navigator* g_main = nullptr;
}

struct Navigator::Impl {
    QPointer<QWidget> host;
    struct Entry {
        QPointer<QWidget> screen;
        QString name;
    };
    std::vector<Entry> stack;

    void prune()
    {
        stack.erase(std::remove_if(stack.begin(), stack.end(), [](const Entry& e) { return e.screen.isNull(); }), stack.end());
    }
};

Navigator::Navigator(QWidget* host) : d_(std::make_unique<Impl>()) { d_->host = host; }

Navigator::~Navigator()
{
    if (g_main == this)
        g_main = nullptr;
}

Navigator* Navigator::main() { return g_main; }
void Navigator::setMain(Navigator* navigator) { g_main = navigator; }

QWidget* Navigator::host() const { return d_->host; }

void Navigator::present(QWidget* screen, const QString& name, std::function<void()> completion)
{
    if (!screen || !d_->host)
        return;
    d_->prune();
    if (isPresented(screen))
        return;
    QString n = name;
    if (n.isEmpty())
        n = screen->objectName();
    if (n.isEmpty())
        n = QString::fromLatin1(screen->metaObject()->className()).section("::", -1);
    auto* events = dynamic_cast<ScreenEvents*>(screen);
    if (events)
        events->screenWillAppear();
    screen->setParent(d_->host);
    screen->setGeometry(d_->host->rect());
    screen->show();
    screen->raise();
    screen->setFocus();
    d_->stack.push_back({screen, n});
    if (events)
        events->screenDidAppear();
    if (completion)
        completion();
}

void Navigator::dismiss(std::function<void()> completion)
{
    d_->prune();
    if (d_->stack.empty()) {
        if (completion)
            completion();
        return;
    }
    dismiss(d_->stack.back().screen, std::move(completion));
}

void Navigator::dismiss(QWidget* screen, std::function<void()> completion)
{
    d_->prune();
    auto it = std::find_if(d_->stack.begin(), d_->stack.end(), [&](const Impl::Entry& e) { return e.screen == screen; });
    if (it != d_->stack.end()) {
        // Close from the top down to `screen`.
        std::vector<Impl::Entry> closing(it, d_->stack.end());
        d_->stack.erase(it, d_->stack.end());
        std::reverse(closing.begin(), closing.end());
        for (auto& e : closing) {
            QWidget* w = e.screen;
            if (!w)
                continue;
            auto* events = dynamic_cast<ScreenEvents*>(w);
            if (events)
                events->screenWillDisappear();
            w->hide();
            if (events)
                events->screenDidDisappear();
            NotificationCenter::defaultCenter().post(e.name.toStdString() + "_DidDisappear");
            w->deleteLater();
        }
    }
    if (auto top = topScreen())
        top->setFocus();
    if (completion)
        completion();
}

void Navigator::dismissAll()
{
    d_->prune();
    if (!d_->stack.empty())
        dismiss(d_->stack.front().screen);
}

QWidget* Navigator::topScreen() const
{
    d_->prune();
    return d_->stack.empty() ? nullptr : d_->stack.back().screen.data();
}

std::vector<QWidget*> Navigator::presentedScreens() const
{
    d_->prune();
    std::vector<QWidget*> out;
    for (auto& e : d_->stack)
        out.push_back(e.screen);
    return out;
}

int Navigator::presentedCount() const
{
    d_->prune();
    return int(d_->stack.size());
}

bool Navigator::isPresented(const QWidget* screen) const
{
    d_->prune();
    return std::any_of(d_->stack.begin(), d_->stack.end(), [&](const Impl::Entry& e) { return e.screen == screen; });
}

QString Navigator::nameOf(const QWidget* screen) const
{
    for (auto& e : d_->stack)
        if (e.screen == screen)
            return e.name;
    return {};
}

void Navigator::layoutScreens()
{
    d_->prune();
    if (!d_->host)
        return;
    for (auto& e : d_->stack)
        e.screen->setGeometry(d_->host->rect());
}

} // namespace kiplo
