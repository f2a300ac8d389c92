#pragma once
// The base of the editors' slide-in panels: a panel made over the host's control column at alpha
// 0 (addToView), slid in from the right by its own width while it fades in (showAnimated) and out
// the same way (hideAnimated, hidden at the end), over a horizontal gradient from the theme's dark
// surface to black, with the "chevron.compact.right" close button at its right edge.
//
// The hosts ("Editor looks 4", "Editor looks 5") run a panel's effect step on their render
// worker. What the interface writes the step reads as one copy taken under the panel's lock
// (`lock_`); what only the step changes it keeps to itself.

#include "platform/Log.h"
#include "ui/controls/RoundSymbolButton.h"

#include <QWidget>

#include <mutex>
#include <optional>
#include <string>

namespace kiplo {

class SlideInPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSlideDuration = 0.3;

    ~SlideInPanel() override;

    // Makes a panel of `frame` (the host's control column) with `args`, at alpha 0, in `parent`.
    template <class Panel, class... Args>
    static Panel* addToView(QWidget* parent, const QRect& frame, Args&&... args)
    {
        log("Kiplo_PhotoEditControl addToView");
        auto* panel = new Panel(frame, std::forward<Args>(args)..., parent);
        panel->placeAtAlphaZero();
        return panel;
    }

    // Shown at alpha 0 one width right of its place, then in 0.3 s at alpha 1 in its place.
    virtual void showAnimated();
    // In 0.3 s to alpha 0 one width right, then hidden.
    virtual void hideAnimated();
    // The close button's action: hides the panel.
    virtual void closeButtonTapped();

    RoundSymbolButton* closeButton() const { return closeButton_; }

protected:
    SlideInPanel(const QRect& frame, QWidget* parent);
    // Where the close button sits: 5 inside the right edge, 50 × 50, centred vertically.
    virtual QRect closeButtonFrame() const;
    void resizeEvent(QResizeEvent* event) override;

    // Guards what the interface hands the panel's effect step.
    mutable std::mutex lock_;

private:
    void placeAtAlphaZero();

    RoundSymbolButton* closeButton_;
};

// The red-framed black window marking the chosen item of a strip (corner radius 8, a 1-point
// border in the theme's red); it takes no input.
class SelectionFrameView : public QWidget {
    Q_OBJECT
public:
    explicit SelectionFrameView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A white system symbol button of `size` (the panels' reset, preset and shuffle buttons).
RoundSymbolButton* makeSymbolButton(const QString& symbol, QSize size, double symbolSize, QWidget* parent);

// The index stored under `key` when it names one of `count` items: a whole number (of any number
// kind) from 0 to count − 1; none for anything else (absent, text, 3.7, −5, past the end).
std::optional<int> storedIndex(const std::string& key, int count);

} // namespace kiplo
