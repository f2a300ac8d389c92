/*
 * Sends the selected photo to the image service and publishes what comes back, then turns that
 * result into a JPEG for the share sheet. processImage() starts the request, and its outcome lands
 * in processedImage or in errorMessage and showError. shareImage() reads only processedImage, so a
 * request has to succeed before there is anything to share. token_ ties an outcome to the request
 * that started it, and lifetime_ ties the callbacks to the model.
 */
#include "ai/screens/bestphoto/BestPhotoViewModel.h"

#include "platform/Log.h"
#include "ui/controls/PrivateShareFile.h"
#include "ui/controls/ShareSheet.h"

#include <QDateTime>
#include <QString>

#include <charconv>

namespace kiplo {

BestPhotoViewModel::BestPhotoViewModel()
    : BestPhotoViewModel(std::make_shared<const BestPhotoAPIService>(BestPhotoAPIService::fromConfiguration()))
{
}

BestPhotoViewModel::BestPhotoViewModel(std::shared_ptr<const BestPhotoAPIService> service)
    : apiService(std::move(service)), sharePresenter(kiplo::sharePresenter)
{
}

BestPhotoViewModel::~BestPhotoViewModel()
{
    // Ended before the cancel, so an outcome that the cancel itself brings about no longer reaches
    // the model.
    lifetime_.end();
    task_.cancel();
}

// Without a selected photo `done` is not called. The previous processedImage stays in place until
// a new one replaces it.
void BestPhotoViewModel::processImage(std::function<void()> done)
{
    const auto photo = selectedImage.value();
    if (!photo) {
        errorMessage = std::string("Please select an image first");
        showError = true;
        return;
    }
    // A newer request supersedes one still running.
    task_.cancel();
    const int token = ++token_;
    isProcessing = true;
    errorMessage = std::string();
    task_ = web::ServiceTask::run(
        OwnerGuard(lifetime_),
        [service = apiService, photo = *photo](std::stop_token stop) { return service->removePeople(photo, stop); },
        [this, token, done = std::move(done)](web::ServiceTask::Result result) {
            // Cancelling may come too late for an outcome already on its way. With token 1
            // superseded by 2, the first outcome stops here and leaves isProcessing to the second.
            if (token != token_)
                return;
            if (result && !result->isNull()) {
                processedImage = *result;
            } else if (!result && result.error().kind() == web::ServiceError::Kind::cancelled) {
                // Stopped as the application ends: nothing to tell.
            } else {
                // A reply that succeeded but holds a null image counts as no response.
                errorMessage = result ? describe(GenerativeAPIError::noResponse()) : web::describe(result.error());
                showError = true;
            }
            isProcessing = false;
            if (done)
                done();
        });
}

void BestPhotoViewModel::reset()
{
    // A request still running is let go.
    ++token_;
    task_.cancel();
    selectedImage = std::nullopt;
    processedImage = std::nullopt;
    isProcessing = false;
    errorMessage = std::string();
    showError = false;
}

// 1700000000.25 gives "BestPhoto_1700000000.25.jpg"; a whole 1700000000 has no point in its
// digits, so ".0" is added.
std::string BestPhotoViewModel::shareFileName(double secondsSince1970)
{
    // The shortest decimal text that reads back as the same number, with its fraction.
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, secondsSince1970, std::chars_format::fixed).ptr;
    std::string number(digits, end);
    if (number.find('.') == std::string::npos)
        number += ".0";
    return "BestPhoto_" + number + ".jpg";
}

void BestPhotoViewModel::shareImage()
{
    const auto image = processedImage.value();
    if (!image)
        return;
    PrivateShareOptions options;
    options.fileName =
        QString::fromStdString(shareFileName(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0));
    // The image is captured by value, so a reset() or a newer result does not change what is being
    // shared.
    options.encode = [image = *image] { return image.jpegData(kShareJpegQuality); };
    options.presenter = sharePresenter;
    sharePrivateFile(OwnerGuard(lifetime_), std::move(options),
                     [this](PrivateShareOutcome outcome, ShareSheet* sheet, const QString& reason) {
                         if (outcome == PrivateShareOutcome::presented && shareSheetOpened)
                             shareSheetOpened(sheet);
                         if (outcome == PrivateShareOutcome::notWritten) {
                             log("❌ [BestPhotoViewModel] The share file could not be written: " + reason.toStdString());
                             errorMessage = std::string("Failed to share image");
                             showError = true;
                         }
                     });
}

} // namespace kiplo
