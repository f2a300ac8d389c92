#pragma once
// Short interface sounds from the bundle, as the phone's system sounds: the camera's shutter
// click, which the photo output plays as each photo is taken. Played on the main thread's audio
// output; on the offscreen platform (no display, no one to hear) nothing is played. A test puts
// a recording sink in place of the player.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiplo::media {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Any thread.
    virtual void play(const std::string& name) = 0;
};

// Keeps the names played, in order.
class RecordingSoundSink : public SoundSink {
public:
    void play(const std::string& name) override;
    std::vector<std::string> played() const;
    int count(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> played_;
};

class SystemSound {
public:
    // The bundle's shutter click.
    static const std::string& shutterClick();
    // Plays the bundle sound `name` once. Any thread.
    static void play(const std::string& name);
    // null: the player again.
    static void setSink(std::shared_ptr<SoundSink> sink);
};

} // namespace kiplo::media
