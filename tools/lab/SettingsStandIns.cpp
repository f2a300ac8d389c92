/*
 * Turns settings writes and screen closings into lines on stdout, and feeds a window the
 * configuration and mouse events a demo needs. Both subscriptions print through the same flushing
 * printer. The configuration has to be written before a screen reads its links.
 */
#include "lab/SettingsStandIns.h"

#include "lab/Lab.h"
#include "platform/Configuration.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Navigator.h"

#include <QFile>

#include <QWidget>

#include <cstdio>

namespace kiplo::lab {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    // Flushed per line, so output sent to a pipe appears as events happen.
    std::fflush(stdout);
}

std::vector<Cancellable> printWhatTheCameraHears()
{
    std::vector<Cancellable> subscriptions;
    subscriptions.push_back(UserDefaults::standard().onChange([](const std::string& key) {
        // The callback gets only the key, so the value is read back; a key without one prints
        // "none".
        const std::optional<Value> value = UserDefaults::standard().object(key);
        say("settings: " + key + " = " + (value ? value->describe() : std::string("none")));
    }));
    subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(
        Navigator::screenDidCloseNotification, [](const Notification& closed) {
            const Value* remaining = find(closed.userInfo, Navigator::remainingKey);
            const std::int64_t left = remaining ? remaining->toInt().value_or(0) : 0;
            say("navigator: screen closed, " + std::to_string(left) + " left");
        }));
    return subscriptions;
}

// Example deployment values (reserved example hosts) for the links, unless the environment
// gives its own.
void writeExampleDeployment()
{
    QFile file(Configuration::filePath());
    // On failure the configuration already loaded stays in use.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(R"({"store.webHost": "apps.example.com", "store.appId": "1234567890",
"store.developerName": "kiplo", "store.developerId": "1234567891",
"social.webHost": "social.example.com", "social.account": "kiplo.camera",
"support.email": "support@example.com"})");
    // Closed first, so the buffered text is on disk when reload reads it.
    file.close();
    Configuration::reload();
}

void clickCentre(QWidget& window, QWidget* widget)
{
    // The window must be an ancestor of the widget: a 60x20 child at (100, 40) is clicked at (129,
    // 49).
    const QPointF at = widget->mapTo(&window, widget->rect().center());
    sendMouse(window, QEvent::MouseButtonPress, at);
    sendMouse(window, QEvent::MouseButtonRelease, at);
}

} // namespace kiplo::lab
