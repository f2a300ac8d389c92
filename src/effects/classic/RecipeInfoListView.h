#pragma once
// The effects of one recipe as a list of cards, for the film-process settings page: each card
// shows an effect's thumbnail, kind and name, its strength in percent and a gauge bar the user
// drags to set the strength from 0 to 1. A change is stored at once, as the effector's own saved
// strength and as the recipe's intensity of that effect; when the film-process page is live its
// sample photo is rendered again through the recipe and shown in its preview (the latest change
// wins: a render that finishes after a newer one started is dropped).
//
// The page reaches down through FilmProcessPage, which it registers while it lives.

#include "effects/classic/Effector.h"
#include "ui/controls/ScrollingCellsView.h"
#include "ui/controls/WeakDelegate.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace kiplo {

class BundleImageView;
class CommonButton;
class DragTracker;
class EffectGageBar;
class RecipeInfoListView;

// ---- the live film-process page

class FilmProcessPage {
public:
    virtual ~FilmProcessPage() = default;
    // The page's sample photo; none while it has none.
    virtual std::optional<gpu::Image> sampleRenderImage() const = 0;
    // The page's recipe list (its targetRecipe is what is rendered); none while it has none.
    virtual RecipeInfoListView* editView() const = 0;
    // Puts a rendered image into the page's after view.
    virtual void showAfterImage(const gpu::Image& image) = 0;
};
// The settings page registers itself while it lives (non-owning; nullptr when it goes).
FilmProcessPage* filmProcessPageInstance();
void setFilmProcessPageInstance(FilmProcessPage* page);
// Renders the live page's sample through its list's recipe (effects by priority) and shows the
// result there; nothing without a live page holding a sample. A render overtaken by a newer one
// is not shown.
void renderFilmProcessPage();

// ---- the gauge bar

class EffectGageBarDelegate {
public:
    virtual ~EffectGageBarDelegate() = default;
    virtual void effectGageBar(EffectGageBar& gageBar, double didChangeRatio) = 0;
};

// A dark track with a white filled part and a white handle at its end (8 × 24, black edge).
// Dragging sets the ratio by the drag's movement, held to 0 … 1; in touch-end mode the delegate
// hears it once, when the finger lifts, otherwise on every movement.
class EffectGageBar : public QWidget {
    Q_OBJECT
public:
    explicit EffectGageBar(QWidget* parent = nullptr);
    ~EffectGageBar() override;

    bool isTouchEndCallMode = true;
    // Held weakly when the delegate is a QObject.
    EffectGageBarDelegate* delegate() const;
    void setDelegate(EffectGageBarDelegate* delegate);

    // The ratio shown (0 … 1; a host may set more, which fills the track and no further).
    double currentRatio = 0;
    // Lays the bars out for currentRatio.
    void applyRatio();

    // The parts, in the bar's coordinates.
    QRectF backgroundBarFrame() const;
    QRectF ratioBarFrame() const;
    QRectF sliderBarFrame() const;

    // The pan, also callable directly: a horizontal move of dx points, and its end.
    void panChanged(double dx);
    void panEnded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void report();

    WeakDelegate<EffectGageBarDelegate> delegate_;
    DragTracker* drag_ = nullptr;
    double lastTranslation_ = 0;
};

// ---- one card

class RecipeInfoListViewCell : public QWidget, public EffectGageBarDelegate {
    Q_OBJECT
public:
    explicit RecipeInfoListViewCell(QWidget* parent = nullptr);
    ~RecipeInfoListViewCell() override;

    std::shared_ptr<Effector> targetEffect;
    std::shared_ptr<EffectRecipe> targetRecipe;
    int currentIndex = 0;

    void configure(std::shared_ptr<EffectRecipe> recipe, std::shared_ptr<Effector> effect, int index);
    void effectGageBar(EffectGageBar& gageBar, double didChangeRatio) override;

    BundleImageView* infoThumView() const { return infoThumView_; }
    QLabel* stepLabel() const { return stepLabel_; }
    QLabel* firstLabel() const { return firstLabel_; }
    QLabel* percentLabel() const { return percentLabel_; }
    QLabel* secondLabel() const { return secondLabel_; }
    EffectGageBar* effectGageBar() const { return effectGageBar_; }

    // The percent text of a strength: its hundredths as a whole number ("120%"; "0%" for one
    // that is not a number).
    static QString percentText(double radius);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* leftView_;
    QWidget* rightView_;
    BundleImageView* infoThumView_;
    QLabel* stepLabel_;
    QLabel* firstLabel_;
    QLabel* percentLabel_;
    QLabel* secondLabel_;
    EffectGageBar* effectGageBar_;
};

// ---- the list

class RecipeInfoListView : public ScrollingCellsView {
    Q_OBJECT
public:
    explicit RecipeInfoListView(QWidget* parent = nullptr);
    ~RecipeInfoListView() override;

    // The recipe shown: the default recipe at first, replaced by the host.
    std::shared_ptr<EffectRecipe> targetRecipe;
    void setTargetRecipe(std::shared_ptr<EffectRecipe> recipe);
    // Titled "Reset" and wired to handleReset; the host places it.
    CommonButton* resetbutton() const { return resetbutton_; }
    // Restores the recipe's default strengths (as many effects as it has defaults).
    void handleReset();
    // Shows the cards anew.
    void reloadData();

    // The cards, one per effect of the recipe.
    const std::vector<RecipeInfoListViewCell*>& cells() const { return cells_; }
    QSizeF itemSize() const;

protected:
    double contentHeight() const override;
    void layoutCells() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupView();

    CommonButton* resetbutton_;
    QWidget* collectionView_;
    std::vector<RecipeInfoListViewCell*> cells_;
};

} // namespace kiplo
