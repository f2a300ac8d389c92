#pragma once
// The shared audio session stand-in: records the category, mode, option bits and activation
// the application sets, and reports the output volume. Operations throw AudioSessionError
// when a test made them fail.

#include "platform/Cancellable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiplo {

class AudioSessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioSession {
public:
    enum class Category { ambient, soloAmbient, playback, record, playAndRecord, multiRoute };
    enum class Mode { defaultMode, voiceChat, gameChat, videoRecording, measurement, moviePlayback, videoChat, spokenAudio };
    // Option bits as the platform numbers them.
    enum Option : std::uint64_t {
        mixWithOthers = 0x1,
        duckOthers = 0x2,
        allowBluetooth = 0x4,
        defaultToSpeaker = 0x8,
        interruptSpokenAudioAndMixWithOthers = 0x11,
        allowBluetoothA2DP = 0x20,
        allowAirPlay = 0x40,
    };

    struct Call {
        std::string operation; // "setCategory", "setActive", "setAllowHapticsAndSystemSoundsDuringRecording"
        Category category = Category::soloAmbient;
        Mode mode = Mode::defaultMode;
        std::uint64_t options = 0;
        bool flag = false; // active / allow
    };

    static AudioSession& shared();
    static void resetShared();

    void setCategory(Category category, Mode mode, std::uint64_t options);
    void setActive(bool active, std::uint64_t options = 0);
    void setAllowHapticsAndSystemSoundsDuringRecording(bool allow);

    Category category() const;
    Mode mode() const;
    std::uint64_t categoryOptions() const;
    bool isActive() const;
    bool allowsHapticsAndSystemSoundsDuringRecording() const;
    // 0...1; KIPLO_OUTPUT_VOLUME sets the desktop's value (default 1).
    float outputVolume() const;
    Cancellable onOutputVolumeChange(std::function<void(float)> fn);

    std::vector<Call> calls() const;
    // Test hooks.
    void failOperationForTesting(const std::string& operation, const std::string& message); // empty message clears
    void setOutputVolumeForTesting(float volume); // also notifies observers

    AudioSession();
    ~AudioSession();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo
