#pragma once
// Film choices the renderers read from any thread, kept apart from any widget: the portrait
// editor's film and opacity (its keys), and the strength of the editors' texture overlays.

#include <string>

namespace kiplo {

// The portrait editor's film panel. Its shared values (the portrait film and opacity) are the
// keys "key_portrait_filterName" and "key_portrait_filterOpacity": a write is a write of the key,
// which the portrait editor's screens observe. The panel that loaded last registers itself as the
// instance.
class FilterViewControllerPortrait {
public:
    // What others ask of the live panel.
    class Panel {
    public:
        virtual ~Panel() = default;
        // Reloads the default film grid so its highlight follows filterName().
        virtual void reloadFilmGrid() = 0;
        // The portrait editor's swipes: the next film (to the left) or the previous one.
        virtual void selectNextFilm() {}
        virtual void selectPreviousFilm() {}
    };

    static constexpr const char* filterNameKey = "key_portrait_filterName";
    static constexpr const char* filterOpacityKey = "key_portrait_filterOpacity";

    // "Nature.png" while the key holds no string.
    static std::string filterName();
    static void setFilterName(const std::string& name);
    // 1.0 while the key holds no number; stored as a 32-bit float.
    static float filterOpacity();
    static void setFilterOpacity(float opacity);

    // The panel that loaded last, or null while none is open. Not owned: a panel clears it when
    // it goes (clearInstance leaves a newer panel registered).
    static Panel* instance();
    static void setInstance(Panel* panel);
    static void clearInstance(Panel* panel);
};

// The blend strength of every film-burn texture render (0.7 at start); the texture panel's
// slider writes it. Not persisted; any thread.
float filmBurnOpacity();
void setFilmBurnOpacity(float opacity);

} // namespace kiplo
