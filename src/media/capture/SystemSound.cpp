/*
 * Plays sounds by name through one replaceable sink: the one given to setSink(), or else a player
 * built on QSoundEffect. SystemSound::play() picks the sink under a lock and calls it after
 * letting go. The player moves the request to the main thread, loads a sound on first use and
 * keeps it for the next. The recording sink only notes the names, under its own mutex.
 */
#include "media/capture/SystemSound.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"
#include "resources/SoundNames.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <map>

namespace kiplo::media {

namespace {

// Plays through Qt's sound effects, one loaded effect per name, on the main thread.
class Player : public SoundSink, public std::enable_shared_from_this<Player> {
public:
    void play(const std::string& name) override
    {
        // The captured pointer keeps the player alive until the queued call has run.
        MainQueue::async([self = shared_from_this(), name] { self->playHere(name); });
    }

private:
    void playHere(const std::string& name)
    {
        const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app || QGuiApplication::platformName() == QLatin1String("offscreen"))
            return;
        auto it = effects_.find(name);
        // A QPointer turns null when the application deletes its effect, so a stale entry is
        // loaded again.
        if (it == effects_.end() || !it->second) {
            const auto path = Bundle::path(QString::fromStdString(name));
            if (!path) {
                log("⚠️ [SystemSound] No sound named \"" + name + "\" in the bundle");
                return;
            }
            // The application owns the effects: they go with it, before the process's statics.
            auto* effect = new QSoundEffect(QCoreApplication::instance());
            effect->setSource(QUrl::fromLocalFile(*path));
            it = effects_.insert_or_assign(name, QPointer<QSoundEffect>(effect)).first;
        }
        it->second->play();
    }

    // Touched only in playHere(), on the main thread, hence no mutex.
    std::map<std::string, QPointer<QSoundEffect>> effects_;
};

struct Sinks {
    std::mutex mutex;
    std::shared_ptr<SoundSink> sink;
    std::shared_ptr<SoundSink> player = std::make_shared<Player>();
};

Sinks& sinks()
{
    static SharedInstance<Sinks> instance;
    return instance.get();
}

} // namespace

void RecordingSoundSink::play(const std::string& name)
{
    std::lock_guard lock(mutex_);
    played_.push_back(name);
}

std::vector<std::string> RecordingSoundSink::played() const
{
    std::lock_guard lock(mutex_);
    return played_;
}

int RecordingSoundSink::count(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return int(std::count(played_.begin(), played_.end(), name));
}

const std::string& SystemSound::shutterClick()
{
    static const std::string name(resources::kShutterClickSound);
    return name;
}

void SystemSound::play(const std::string& name)
{
    // The copy keeps the sink alive if setSink() replaces it meanwhile, and a sink may itself call
    // setSink() without a deadlock.
    std::shared_ptr<SoundSink> sink;
    {
        Sinks& s = sinks();
        std::lock_guard lock(s.mutex);
        sink = s.sink ? s.sink : s.player;
    }
    sink->play(name);
}

// Null brings the built-in player back.
void SystemSound::setSink(std::shared_ptr<SoundSink> sink)
{
    Sinks& s = sinks();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

} // namespace kiplo::media
