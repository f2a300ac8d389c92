/*
 * Keeps the session's settings, output volume and call log in memory behind one mutex. The three
 * setters share one sequence: record the call, throw if a failure is registered for that
 * operation, then store the new value. A failed call therefore appears in calls() while the
 * getters still return the earlier state. Volume takes a separate path: it starts from the
 * environment, is replaced through the test hook, and that hook alone fires the change signal.
 */
#include "platform/AudioSession.h"

#include "platform/SharedInstance.h"
#include "platform/Signal.h"

#include <QString>
#include <map>
#include <mutex>

namespace kiplo {

struct AudioSession::Impl {
    mutable std::mutex mutex;
    Category category = Category::soloAmbient;
    Mode mode = Mode::defaultMode;
    std::uint64_t options = 0;
    bool active = false;
    bool allowHaptics = false;
    float volume = 1.0f;
    std::vector<Call> calls;
    // Operation name to error message. An entry stays until it is cleared, so every later call of
    // that operation fails, not just the next one.
    std::map<std::string, std::string> failures;
    Signal<float> volumeChanged;

    // The caller must hold the mutex; locking it here again would deadlock, as std::mutex is not
    // recursive.
    void check(const std::string& op)
    {
        auto it = failures.find(op);
        if (it != failures.end())
            throw AudioSessionError(it->second);
    }
};

namespace {
SharedInstance<AudioSession>& slot()
{
    static SharedInstance<AudioSession> s;
    return s;
}
} // namespace

AudioSession::AudioSession() : d_(std::make_unique<Impl>())
{
    bool ok = false;
    const double v = qEnvironmentVariable("KIPLO_OUTPUT_VOLUME").toDouble(&ok);
    // An unset or unparsable variable leaves ok false and NaN fails both comparisons, so the
    // default 1 stays. "0.4" is taken, "1.5" is ignored.
    if (ok && v >= 0 && v <= 1)
        d_->volume = float(v);
}
AudioSession::~AudioSession() = default;

AudioSession& AudioSession::shared() { return slot().get(); }
void AudioSession::resetShared() { slot().reset(); }

void AudioSession::setCategory(Category category, Mode mode, std::uint64_t options)
{
    std::lock_guard lock(d_->mutex);
    d_->calls.push_back({"setCategory", category, mode, options, false});
    d_->check("setCategory");
    d_->category = category;
    d_->mode = mode;
    d_->options = options;
}

void AudioSession::setActive(bool active, std::uint64_t options)
{
    std::lock_guard lock(d_->mutex);
    // Logs the category and mode in force at the time. The options belong to this call alone and
    // do not touch categoryOptions().
    d_->calls.push_back({"setActive", d_->category, d_->mode, options, active});
    d_->check("setActive");
    d_->active = active;
}

void AudioSession::setAllowHapticsAndSystemSoundsDuringRecording(bool allow)
{
    std::lock_guard lock(d_->mutex);
    d_->calls.push_back({"setAllowHapticsAndSystemSoundsDuringRecording", d_->category, d_->mode, 0, allow});
    d_->check("setAllowHapticsAndSystemSoundsDuringRecording");
    d_->allowHaptics = allow;
}

AudioSession::Category AudioSession::category() const
{
    std::lock_guard lock(d_->mutex);
    return d_->category;
}
AudioSession::Mode AudioSession::mode() const
{
    std::lock_guard lock(d_->mutex);
    return d_->mode;
}
std::uint64_t AudioSession::categoryOptions() const
{
    std::lock_guard lock(d_->mutex);
    return d_->options;
}
bool AudioSession::isActive() const
{
    std::lock_guard lock(d_->mutex);
    return d_->active;
}
bool AudioSession::allowsHapticsAndSystemSoundsDuringRecording() const
{
    std::lock_guard lock(d_->mutex);
    return d_->allowHaptics;
}
float AudioSession::outputVolume() const
{
    std::lock_guard lock(d_->mutex);
    return d_->volume;
}

Cancellable AudioSession::onOutputVolumeChange(std::function<void(float)> fn) { return d_->volumeChanged.connect(std::move(fn)); }

std::vector<AudioSession::Call> AudioSession::calls() const
{
    std::lock_guard lock(d_->mutex);
    return d_->calls;
}

void AudioSession::failOperationForTesting(const std::string& operation, const std::string& message)
{
    std::lock_guard lock(d_->mutex);
    if (message.empty())
        d_->failures.erase(operation);
    else
        d_->failures[operation] = message;
}

void AudioSession::setOutputVolumeForTesting(float volume)
{
    {
        std::lock_guard lock(d_->mutex);
        d_->volume = volume;
    }
    // Fired after the lock is released, so that an observer can call outputVolume() without
    // deadlocking.
    d_->volumeChanged.fire(volume);
}

} // namespace kiplo
