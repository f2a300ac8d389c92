#pragma once
// The camera simulator: the test photo through the current lens, film and print in the
// before/after previewer, a right-hand menu of three tabs (lens, film, print; under the picture
// in a portrait window) and the chooser of the test photo. It also drives the slow Focus lens: it starts loading the depth model and
// shows a loading card while the model loads and a processing card while the blur starts.
//
// Presented full screen by the navigator; closing dismisses it. It posts nothing of its own.
// Main thread.

#include "depth/DepthAnything.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"
#include "platform/ui/Navigator.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

namespace gpu {
class ImageView;
}
class CameraSimulatorModel;
class LensEffectModel;
class ProgressOverlay;
class RealtimeLensPreViewer;
class RoundSymbolButton;
class PaintedButton;
class TestImageSelector;

enum class RightMenuType { lens, film, print };

class CameraSimulator : public QWidget, public ScreenEvents {
    Q_OBJECT
public:
    // What the screen uses of the depth model: its state, loading it, and the state's changes
    // (on the main thread).
    struct DepthModel {
        using State = DepthAnything::ModelLoadingState;
        std::function<State()> state;
        std::function<void()> loadModel;
        std::function<Cancellable(std::function<void(State)>)> observe;
        // The process's depth model (DepthAnythingV2Model::shared()).
        static DepthModel shared();
    };

    // Lens display names to the test photo that suits them.
    static const std::map<std::string, int>& lensTestImageTable();

    // The shared simulator model and depth model; the menu opens on `initialTab`.
    explicit CameraSimulator(RightMenuType initialTab = RightMenuType::lens, QWidget* parent = nullptr);
    CameraSimulator(CameraSimulatorModel& cameraModel, DepthModel depthModel, RightMenuType initialTab,
                    QWidget* parent = nullptr);
    ~CameraSimulator() override;

    CameraSimulatorModel& cameraModel;
    Published<bool> showingTestImages{false};
    Published<bool> showingBeforeImage{false};
    Published<RightMenuType> rightMenuType{RightMenuType::lens};
    Published<bool> isLoadingDepthModel{false};
    Published<bool> isProcessingDepthEffect{false};

    // The table's photo for a lens name (0 for a name it does not hold), at most the last photo.
    int testImageIndex(const std::string& lensName) const;
    // The chooser's selection: that photo, and 0.1 s later the current lens applied to it.
    void onTestImageSelected(int index);
    // The close button: dismissed by the navigator (or closed when not presented); the tab
    // observers go with it.
    void dismiss();

    bool loadingCardShown() const;
    bool processingCardShown() const;
    gpu::ImageView* previewView() const { return previewView_; }
    RealtimeLensPreViewer* previewer() const { return previewer_; }
    TestImageSelector* testImageSelector() const { return selector_; }
    QWidget* menuPanel(RightMenuType tab) const;
    PaintedButton* tabButton(RightMenuType tab) const;
    RoundSymbolButton* closeButton() const { return closeButton_; }
    RoundSymbolButton* testImageButton() const { return testImageButton_; }

    // Where the picture beside the menu would be narrower than high (a portrait window), the
    // menu and its tabs lie under the picture, in the screen's lower half.
    bool isStacked() const;

    // The unqualified class name of a lens effect ("LensEffectModel_Cross").
    static std::string typeName(const LensEffectModel* effect);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build(RightMenuType initialTab);
    void appear();
    void layoutChildren();
    void updateCards();
    void updateTabs();
    void updateTestImageSelector();
    bool depthReady() const;
    bool isFocus(const std::shared_ptr<LensEffectModel>& effect) const;
    std::shared_ptr<LensEffectModel> effectAt(int64_t index) const;

    void startDepthBlur();
    void applyDepthBlurEffect();
    void applySelectedLensEffect(const std::shared_ptr<LensEffectModel>& effect);
    void refreshForLensEffect(const std::shared_ptr<LensEffectModel>& effect);
    void onLensIndexChanged(int64_t index);
    void depthModelLoading();
    void depthModelLoaded();
    void depthStateChanged(DepthModel::State state);
    // Runs `work` `seconds` later on the main queue while the screen exists.
    void later(double seconds, std::function<void()> work);

    DepthModel depthModel_;
    gpu::ImageView* previewView_ = nullptr;
    RealtimeLensPreViewer* previewer_ = nullptr;
    RoundSymbolButton* testImageButton_ = nullptr;
    QWidget* menu_ = nullptr;
    std::vector<QWidget*> panels_;
    QWidget* tabColumn_ = nullptr;
    std::vector<PaintedButton*> tabs_;
    RoundSymbolButton* closeButton_ = nullptr;
    TestImageSelector* selector_ = nullptr;
    ProgressOverlay* loadingCard_ = nullptr;
    ProgressOverlay* processingCard_ = nullptr;

    // A Focus application waits for the depth model (applied when it loads or fails).
    bool focusWaitsForModel_ = false;
    std::vector<Cancellable> modelReactions_;
    std::vector<Cancellable> tabObservers_;
    std::vector<Cancellable> depthObservers_; // while shown
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kiplo
