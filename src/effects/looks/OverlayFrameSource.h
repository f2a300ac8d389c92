#pragma once
// The frame source behind the 8 mm look's overlay: a looping overlay video handing out one
// frame per call. The look talks to it only through this interface, so the effect library does
// not depend on the simulation library that implements the composer; the application installs
// a factory (see Kiplo_Effector_8mm::setOverlaySourceFactory).

#include "gpu/Context.h"
#include "gpu/Image.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <exception>

namespace kiplo {

class OverlayFrameSource {
public:
    virtual ~OverlayFrameSource() = default;
    // Opens the overlay video; false with `error` when it cannot be used.
    virtual bool prepare(const QString& videoPath, std::string* error) = 0;
    // The next frame (looping); nullopt at the end or on failure, with `error` set on failure.
    virtual std::optional<gpu::Image> nextFrame(std::string* error) = 0;
};

using OverlaySourceFactory = std::function<std::unique_ptr<OverlayFrameSource>(std::shared_ptr<gpu::Context>)>;

// Adapts a composer type with prepare(asset) (an asset made from the path as {std::string}) and
// nextFrame() (an optional image), which report failures by throwing.
// Header-only, so only the code that instantiates it links the composer.
template <class Composer>
class ComposerOverlaySource : public OverlayFrameSource {
public:
    explicit ComposerOverlaySource(std::unique_ptr<Composer> composer) : composer_(std::move(composer)) {}
    bool prepare(const QString& videoPath, std::string* error) override
    {
        try {
            composer_->prepare({videoPath.toStdString()});
            return true;
        } catch (const std::exception& e) {
            if (error)
                *error = e.what();
            return false;
        }
    }
    std::optional<gpu::Image> nextFrame(std::string* error) override
    {
        try {
            auto frame = composer_->nextFrame();
            if constexpr (std::is_same_v<decltype(frame), gpu::Image>)
                return frame.isEmpty() ? std::nullopt : std::optional<gpu::Image>(frame);
            else
                return frame;
        } catch (const std::exception& e) {
            if (error)
                *error = e.what();
            return std::nullopt;
        }
    }

private:
    std::unique_ptr<Composer> composer_;
};

} // namespace kiplo
