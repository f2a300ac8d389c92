#pragma once
// The best-photo view model: a photo sent to the generative-image service to remove the people in
// its background, and the result shared as a JPEG file from a private folder. No screen uses it.
// Main thread. Each request carries a token: the outcome of one superseded by reset() or a newer
// processImage(), or outliving the model, is dropped.

#include "ai/clients/GenerativeClients.h"
#include "ai/clients/web/ServiceTask.h"
#include "gpu/PlatformImage.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace kiplo {

class ShareSheet;

class BestPhotoViewModel {
public:
    static constexpr double kShareJpegQuality = 0.9;

    // `service`: the client (by default BestPhotoAPIService::fromConfiguration()).
    BestPhotoViewModel();
    explicit BestPhotoViewModel(std::shared_ptr<const BestPhotoAPIService> service);
    ~BestPhotoViewModel();
    BestPhotoViewModel(const BestPhotoViewModel&) = delete;
    BestPhotoViewModel& operator=(const BestPhotoViewModel&) = delete;

    Published<std::optional<gpu::PlatformImage>> selectedImage;
    Published<std::optional<gpu::PlatformImage>> processedImage;
    Published<bool> isProcessing{false};
    Published<bool> showError{false};
    Published<std::string> errorMessage;
    std::shared_ptr<const BestPhotoAPIService> apiService;
    // Where the share sheet opens from (the top screen by default).
    std::function<QWidget*()> sharePresenter;
    // Told when a share sheet opened, with it.
    std::function<void(ShareSheet*)> shareSheetOpened;

    // The people removed from the selected photo; `done` (optional) when this request's outcome
    // was applied.
    void processImage(std::function<void()> done = {});
    void reset();
    // "BestPhoto_<seconds since 1970 with fraction>.jpg" handed to the share sheet.
    void shareImage();
    // The share file's name for `secondsSince1970`.
    static std::string shareFileName(double secondsSince1970);

private:
    web::ServiceTask task_;
    int token_ = 0;
    Lifetime lifetime_;
};

} // namespace kiplo
