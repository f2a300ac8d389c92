#pragma once
// The icons and interface images the screens look up by name. A bare name is stored as
// "<name>.png" (with alpha); a name with an extension is stored under that exact name.
// The pictures are drawn at three pixels per interface point: a screen that shows one at its
// natural size sets the image's device pixel ratio to kInterfaceImageScale.

#include <array>
#include <string>
#include <string_view>

namespace kiplo::resources {

inline constexpr int kInterfaceImageScale = 3;

inline constexpr std::array<std::string_view, 53> kInterfaceImageNames = {
    "filmPlayIcon",
    "KiploIconImg",
    "lensEffectIcon_effect",
    "lensEffectIcon_grain",
    "lensEffectIcon_overlay",
    "effectTypeIcon_color",
    "effectTypeIcon_effect",
    "effectTypeIcon_beauty",
    "effectTypeIcon_glitter",
    "effectTypeIcon_filmBurn",
    "collage_icon_2_1",
    "collage_icon_2_2",
    "collage_icon_3_1",
    "collage_icon_3_2",
    "collage_icon_3_3",
    "collage_icon_3_4",
    "collage_icon_4_1",
    "collage_icon_4_2",
    "collage_icon_4_3",
    "collage_icon_4_4",
    "collage_ratio_1x1",
    "collage_ratio_4x3",
    "collage_ratio_3x4",
    "collage_ratio_16x9",
    "collage_ratio_9x16",
    "emptyImage",
    "focusImg",
    "focusImgOn",
    "savedNotice",
    "rightBtn_on",
    "rightBtn_off",
    "dateBtn_on",
    "dateBtn_off",
    "faceBtn_on",
    "faceBtn_off",
    "mode_auto",
    "mode_shutter",
    "modeBtn",
    "modeBtnAuto",
    "timer",
    "timer_3",
    "timer_5",
    "timer_10",
    "wbControlBg.png",
    "sliderBtn",
    "sliderBtnFocus.png",
    "ratioSliderIcon",
    "portrait_slider_bg.png",
    "portrait_slider_bg2.png",
    "portrait_slider_bg3.png",
    "portrait_sliderIcon.png",
    "portrait_slider_circle.png",
    "beforeAfterBtn",
};

// The bundle file an interface image name is stored in.
inline std::string interfaceImageFile(std::string_view name)
{
    const auto endsWith = [name](std::string_view ext) {
        return name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext;
    };
    return endsWith(".png") || endsWith(".jpg") ? std::string(name) : std::string(name) + ".png";
}

} // namespace kiplo::resources
