#pragma once
// The portrait editor ("BananaFace Image Editor"; no screen of the application opens it): pick a
// portrait, choose attribute changes on one wheel per option category, add free instructions,
// generate the edit through the generative-image service, compare it with the photo by a fade
// slider, save it into the photo library. Everything sits in one scrolling column. Main thread.
//
// "Generate Edit" stays off while a request runs; an edit of a photo replaced meanwhile is
// dropped. A new photo is shown at full opacity.

#include "ai/screens/PhotoLibrarySave.h"
#include "ai/screens/portrait/BananaFaceOptions.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Binding.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSlider;

namespace kiplo {

class ActivityIndicator;
class AlertOverlay;
struct ImagePickCallbacks;
class ClockValue;
class StyledButton;
class WheelPickerView;

namespace ai {

// A picture fitted whole into the view, drawn at the view's alpha (which may glide).
class FittedImageView : public QWidget {
    Q_OBJECT
public:
    explicit FittedImageView(QWidget* parent = nullptr);
    ~FittedImageView() override;
    void setImage(std::optional<gpu::PlatformImage> image);
    double alpha() const;
    void setAlpha(double alpha);
    void animateAlpha(double alpha, double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<gpu::PlatformImage> image_;
    std::unique_ptr<ClockValue> alpha_;
};

} // namespace ai

class BananaFaceImageEditViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 16, kImageHeight = 300, kSliderHeight = 31, kButtonHeight = 44;
    static constexpr int kSmallButtonWidth = 100, kWideButtonWidth = 120, kButtonGap = 8, kTextHeight = 80;
    static constexpr int kStackSpacing = 16, kRowSpacing = 8, kCategoryLabelWidth = 120;
    static constexpr int kPickerRowHeight = 32, kPickerRows = 3;
    static constexpr double kLongestSide = 1024, kRevealSeconds = 0.5, kRevealAlpha = 0.5;

    explicit BananaFaceImageEditViewController(QWidget* parent = nullptr);
    ~BananaFaceImageEditViewController() override;

    QScrollArea* scrollView = nullptr;
    QWidget* contentView = nullptr;
    QWidget* imageContainerView = nullptr;
    ai::FittedImageView* originalImageView = nullptr;
    ai::FittedImageView* editedImageView = nullptr;
    QSlider* imageComparisonSlider = nullptr;
    StyledButton* uploadButton = nullptr;
    StyledButton* generateButton = nullptr;
    StyledButton* saveButton = nullptr;
    StyledButton* clearOptionsButton = nullptr;
    StyledButton* randomOptionsButton = nullptr;
    QPlainTextEdit* supplementaryTextView = nullptr;
    QWidget* optionsStackView = nullptr;
    ActivityIndicator* activityIndicator = nullptr;
    std::map<std::string, WheelPickerView*> controlPickers;
    BananaFaceSelection selectedOptions;
    BananaFacePromptBuilder promptBuilder;
    std::optional<gpu::PlatformImage> originalImage;
    std::optional<gpu::PlatformImage> editedImage;
    // When and where the picked photo was taken; the saved edit keeps it.
    media::PhotoOrigin origin;
    // Where the save goes (tests give their own).
    ai::PhotoLibraryAccess photoLibrary = ai::PhotoLibraryAccess::shared();
    // Told of every alert shown, and of every edit that arrived (the lab prints them).
    std::function<void(const QString& title, const QString& message)> alertShown;
    std::function<void(const gpu::PlatformImage& edit)> editArrived;

    // "Upload Image": the photo picker; the chosen file is read off the interface thread.
    void uploadButtonTapped();
    // A chosen file, read and decoded upright; one that holds no photo only closes the pick.
    void loadPicked(const QString& path);
    bool isReadingPhoto() const { return reading_ > 0; }
    // The photo the picker hands over, with when and where it was taken.
    void imagePicked(const gpu::PlatformImage& image, const media::PhotoOrigin& origin = {});
    void generateEdit();
    bool isGenerating() const { return generating_; }
    void saveButtonTapped();
    bool isSaving() const { return saving_; }
    void clearOptions();
    void randomOptionsButtonTapped(const BananaFacePromptBuilder::RandomIndex& random = {});
    void updatePickerSelections();
    // The row chosen on a category's wheel.
    void optionChosen(const std::string& categoryId, int row);
    // The free text, none while the placeholder shows.
    std::optional<std::string> supplementaryText() const;
    bool showsPlaceholder() const { return placeholder_; }
    AlertOverlay* alert() const;
    double sliderValue() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The binding a pick sets, and its callbacks: the photo read upright, a later pick winning.
    Binding<std::optional<gpu::PlatformImage>> pickedPhoto(ImagePickCallbacks& callbacks);
    void setupUI();
    StyledButton* styleButton(const QString& title, const QColor& colour);
    void setupOptionControls();
    void setupActions();
    void layoutContent();
    void setButtonEnabled(StyledButton* button, bool enabled);
    void sliderValueChanged(double value);
    void handleGenerationResult(int photo, Expected<gpu::PlatformImage, std::string> result);
    void showPlaceholder(bool shown);
    void showError(const QString& message);
    void showSuccess(const QString& message);
    void presentAlert(const QString& title, const QString& message);

    std::vector<QLabel*> groupLabels_;
    std::vector<QWidget*> rows_;
    QPointer<QFileDialog> picker_;
    QPointer<AlertOverlay> alert_;
    bool placeholder_ = true;
    bool generating_ = false;
    bool saving_ = false;
    int photo_ = 0; // counts the photos picked: an edit is of the photo it was asked for
    int reading_ = 0;
    int readToken_ = 0;
    Lifetime lifetime_;
};

} // namespace kiplo
