#pragma once
// Film choices the renderers read from any thread, kept apart from any widget: an editor's film
// and opacity (the portrait editor's here, the image editor's film panel holds its own), and the
// strength of the editors' texture overlays.

#include <mutex>
#include <string>

namespace kiplo {

// An editor's film and its opacity, kept for the process ("Nature.png" and 1.0 at each launch):
// each write is stored under the film's or the opacity's key once the value has taken it, so an
// observer of the key reads the new value. Any thread.
class EditorFilm {
public:
    EditorFilm(const char* filmKey, const char* opacityKey) : filmKey_(filmKey), opacityKey_(opacityKey) {}

    std::string film() const;
    void setFilm(const std::string& name);
    double opacity() const;
    void setOpacity(double opacity);
    // Takes a stored choice back without writing it again.
    void restore(std::string name, double opacity);

private:
    const char* filmKey_;
    const char* opacityKey_;
    mutable std::mutex mutex_;
    std::string film_ = "Nature.png";
    double opacity_ = 1.0;
};

// The portrait editor's film panel. Its shared values (the portrait film and opacity) live for
// the process, "Nature.png" and 1.0 at every launch; each write also stores the value under
// "key_portrait_filterName" / "key_portrait_filterOpacity", which the portrait editor's screens
// observe (the shared value is set first, so an observer reads the new one). Nothing reads the
// keys back: each load of the panel starts from the camera's film. The panel that loaded last
// registers itself as the instance.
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

    // "Nature.png" at every launch.
    static std::string filterName();
    static void setFilterName(const std::string& name);
    // 1.0 at every launch; stored as a 32-bit float.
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
