#pragma once
// The classic editors' and settings pages' buttons of a fixed look:
//
//   CommonButton         a white title on the dark surface, corner radius 8, "KumbhSans-Regular" 12
//   CommonButton_bold    the same in "KumbhSans-Bold" 14 (the bold system font when missing)
//   CommonButton_NN1050  the same in "NN1050" 14
//   ImageButton          a picture drawn white (a template) on the dark surface, corner radius 8,
//                        10 points inside every edge; made without one, only the surface shows
//
// A missing face falls back to the system font of the size. None holds a size of its own.

#include "ui/controls/StyledButton.h"

#include <optional>

namespace kiplo {

class CommonButton : public StyledButton {
    Q_OBJECT
public:
    explicit CommonButton(const QString& title = {}, QWidget* parent = nullptr);

protected:
    // The look; a subclass runs this first, then sets its own font.
    virtual void setup();
};

class CommonButton_bold : public CommonButton {
    Q_OBJECT
public:
    explicit CommonButton_bold(const QString& title = {}, QWidget* parent = nullptr);

protected:
    void setup() override;
};

class CommonButton_NN1050 : public CommonButton {
    Q_OBJECT
public:
    explicit CommonButton_NN1050(const QString& title = {}, QWidget* parent = nullptr);

protected:
    void setup() override;
};

class ImageButton : public StyledButton {
    Q_OBJECT
public:
    explicit ImageButton(std::optional<BundlePicture> image = std::nullopt, QWidget* parent = nullptr);
    static ImageButton* initWithImage(std::optional<BundlePicture> image, QWidget* parent = nullptr)
    {
        return new ImageButton(std::move(image), parent);
    }
};

} // namespace kiplo
