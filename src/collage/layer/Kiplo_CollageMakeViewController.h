#pragma once
// The code-built layer collage screen: the collage maker without the overlay pager, its gap set
// with a vertical value picker (0 … 1 in tenths, the gap ratio half the value), its layout pager
// framed and filled in the theme's red, its colour applied as the dialog moves. Nothing in the
// application presents it; a presenter sets the camera screen as its delegate.

#include "collage/layer/CollageMakeViewController.h"
#include "controls/Kiplo_VPickerView.h"

namespace kiplo {

// The presenting camera screen; the screen reads only whether one is set.
class Kiplo_CollageMakeViewController_Delegate {
public:
    virtual ~Kiplo_CollageMakeViewController_Delegate() = default;
};

class Kiplo_CollageMakeViewController : public collage::LayerCollageScreen, protected Kiplo_VPickerView_Delegate {
    Q_OBJECT
public:
    static constexpr double kGapPerValue = 0.5;

    explicit Kiplo_CollageMakeViewController(QWidget* parent = nullptr);
    ~Kiplo_CollageMakeViewController() override;

    Kiplo_VPickerView* verticalSlider = nullptr;
    float gapSize = 0;
    Kiplo_CollageMakeViewController_Delegate* delegate = nullptr; // not owned

    double gapRatio() const override { return double(gapSize) * kGapPerValue; }
    void showColorPicker();
    // The dialog's colour, on every move and on OK: the button's, stored, and a preview.
    void colorPickerDidSelect(const QColor& color);
    void closeCollage() override;

protected:
    void colorChosen(const QColor& color) override { colorPickerDidSelect(color); }
    void Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildInterface();
};

} // namespace kiplo
