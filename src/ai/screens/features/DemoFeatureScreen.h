#pragma once
// The frame's screens that play a demo before their first result (remove people, restore,
// upscale): the left pane shows the result (fitted, corners of 16, padded 40), else the demo
// comparison of two bundle pictures loaded each time the screen is shown, else a placeholder
// card with the feature's symbol, title and description. The before/after sheet holds the photo
// and its result.

#include "ai/screens/frame/AiFeatureScreen.h"

#include <QString>

#include <memory>
#include <optional>

namespace kiplo::ai {

// The demo's bundle pictures and the placeholder's texts (localisation keys).
struct DemoTexts {
    QString beforeImageName;
    QString afterImageName;
    QString symbol;
    QString title;
    QString description;
};

class DemoFeatureScreen : public AiFeatureScreen {
    Q_OBJECT
public:
    static constexpr double kResultPadding = 40, kResultCorner = 16;
    static constexpr double kPlaceholderCorner = 20;

    Published<std::optional<gpu::PlatformImage>> demoBeforeImage;
    Published<std::optional<gpu::PlatformImage>> demoAfterImage;

    const DemoTexts& demoTexts() const { return demo_; }
    // The demo comparison while it is the pane's content (null otherwise).
    QWidget* demoComparison() const;
    // Whether the pane shows the placeholder card.
    bool showsPlaceholder() const;

protected:
    DemoFeatureScreen(std::string source, FeatureTexts texts, DemoTexts demo, QWidget* parent = nullptr);

    QWidget* makeFeatureContent() override;
    QWidget* makeBeforeAfterContent() override;
    void appeared() override;

    // `call` whose image also gets, on the worker, a smaller copy the pane draws (a large
    // result would otherwise be scaled on the interface thread).
    web::ServiceTask::Call withPreview(web::ServiceTask::Call call);

    // After the demo pictures are read, each time the screen is shown.
    virtual void demoImagesLoaded() {}
    // Each time the placeholder comes into the pane.
    virtual void placeholderShown() {}

private:
    class Pane;
    struct Preview;
    // The copy made for `result`, or `result` itself.
    gpu::PlatformImage previewOf(const gpu::PlatformImage& result) const;
    void refreshPane();

    DemoTexts demo_;
    std::shared_ptr<Preview> preview_;
    Pane* pane_ = nullptr;
    bool demoLoaded_ = false; // the placeholder waits for the first reading
    std::vector<Cancellable> watches_;
};

// "2000.0x1500.0": a size in points as the request's log line writes it.
std::string pointSizeText(QSizeF size);

} // namespace kiplo::ai
