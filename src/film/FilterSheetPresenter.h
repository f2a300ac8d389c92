#pragma once
// How the camera screen shows the filter selection sheet: the filter button's action and the
// dismissal. The sheet, its dismiss action and its container (tag 9999) are built on first use
// and kept, so every later showing brings back the same sheet and view model. While shown, the
// sheet and the area that closes it follow the camera view's size.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kiplo {

class AnimatedValue;
class FilterSelectView_Enhanced;

// Views found by a number, as the camera screen finds the sheet's container.
void setViewTag(QWidget* view, int tag);
int viewTag(const QWidget* view);
// The first direct child of `parent` with that tag, or null.
QWidget* viewWithTag(const QWidget* parent, int tag);

class FilterSheetPresenter : public QObject {
public:
    static constexpr int kContainerTag = 9999;
    static constexpr double kSheetWidthShare = 0.45;
    static constexpr double kFadeSeconds = 0.3;

    // The sheet's width over a camera view of that size: its share of a wide view. In a view
    // taller than wide that share would elide the film names and squeeze out the opacity slider,
    // so the sheet there is as wide as in the wide view of the same sides, leaving a strip to tap
    // out of it.
    static int sheetWidth(QSize view);

    // `host` is the camera screen (held weakly by the sheet's dismiss action); `cameraView` the
    // view the sheet covers. The presenter is a child of the host.
    FilterSheetPresenter(QWidget* host, QWidget* cameraView);
    ~FilterSheetPresenter() override;

    // The filter button: shows the sheet over the camera view, fading in over 0.3 s; nothing when
    // it is already shown.
    void touch_filterBtn();
    // Fades the sheet's container out over 0.3 s and takes it off the camera view at the end.
    void dismissFilterSelectPopup();

    FilterSelectView_Enhanced* sheet() const { return sheet_; }
    QWidget* container() const { return container_; }
    // The container's opacity now (0 … 1).
    double containerAlpha() const;
    void finishAnimations();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void startFade(double from);
    void layoutSheet();

    QPointer<QWidget> host_;
    QPointer<QWidget> cameraView_;
    QPointer<QWidget> container_;
    QPointer<FilterSelectView_Enhanced> sheet_;
    QPointer<QWidget> catcher_; // the clear area beside the sheet that closes it
    std::unique_ptr<AnimatedValue> alpha_;
};

} // namespace kiplo
