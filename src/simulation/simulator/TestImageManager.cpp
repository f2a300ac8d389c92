#include "simulation/simulator/TestImageManager.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "resources/LensTestImageNames.h"

#include <QColor>

#include <future>
#include <mutex>
#include <utility>

namespace kiplo {

namespace {

std::vector<std::future<QImage>> decodeInParallel(const std::vector<std::string>& names)
{
    std::vector<std::future<QImage>> decoded;
    for (const std::string& name : names)
        decoded.push_back(std::async(std::launch::async, [name] { return Bundle::image(QString::fromStdString(name)); }));
    return decoded;
}

// The prefetch's decodes, started once and taken by the first load.
struct PhotoDecodes {
    std::mutex mutex;
    bool started = false;
    std::vector<std::string> names;
    std::vector<std::future<QImage>> decoded;
    std::future<void> worker; // the prefetch's thread, waited for when the decodes go
};

SharedInstance<PhotoDecodes>& photoDecodes()
{
    static SharedInstance<PhotoDecodes> instance;
    return instance;
}

std::vector<std::string> bundleTestImageNames()
{
    std::vector<std::string> names;
    for (std::string_view name : resources::kLensTestImageNames)
        names.emplace_back(name);
    return names;
}

} // namespace

void TestImageManager::prefetchPhotos()
{
    const auto decodes = photoDecodes().pin();
    std::lock_guard lock(decodes->mutex);
    if (std::exchange(decodes->started, true))
        return;
    decodes->names = bundleTestImageNames();
    // One after the other on a thread of their own: the camera runs meanwhile, and the shared
    // queues' work does not wait behind them.
    auto promises = std::make_shared<std::vector<std::promise<QImage>>>(decodes->names.size());
    for (auto& promise : *promises)
        decodes->decoded.push_back(promise.get_future());
    decodes->worker = std::async(std::launch::async, [names = decodes->names, promises] {
        for (size_t i = 0; i < names.size(); ++i)
            (*promises)[i].set_value(Bundle::image(QString::fromStdString(names[i])));
    });
}

TestImageManager& TestImageManager::shared()
{
    static SharedInstance<TestImageManager> instance;
    return instance.get();
}

TestImageManager::TestImageManager()
{
    testImageNames = bundleTestImageNames();
    indexWriter_ = selectedTestImageIndex.subscribeDropFirst(
        [](const int64_t& index) { UserDefaults::standard().set(selectedImageIndexKey, Value(index)); });

    loadTestImages();
    // Text, a fraction or a value outside the photos reads as no stored index.
    const int64_t stored = UserDefaults::standard().optionalInteger(selectedImageIndexKey).value_or(0);
    if (stored >= 0 && stored < int64_t(testImages.value().size()))
        selectedTestImageIndex = stored;
}

void TestImageManager::selectImage(int64_t index)
{
    const std::vector<gpu::PlatformImage> images = testImages.value();
    if (index < 0 || index >= int64_t(images.size()))
        return;
    selectedImage = images[size_t(index)];
    selectedTestImageIndex = index;
}

void TestImageManager::loadTestImages()
{
    const std::vector<std::string> names = testImageNames.value();
    // The photos decode in parallel (a prefetch of the same names may have started them); the
    // log keeps the names' order.
    std::vector<std::future<QImage>> decoded;
    {
        const auto decodes = photoDecodes().pin();
        std::lock_guard lock(decodes->mutex);
        if (decodes->names == names)
            decoded = std::exchange(decodes->decoded, {});
    }
    if (decoded.empty())
        decoded = decodeInParallel(names);
    std::vector<gpu::PlatformImage> images;
    for (size_t i = 0; i < names.size(); ++i) {
        QImage image = decoded[i].get();
        if (image.isNull()) {
            print("이미지를 로드할 수 없습니다: " + names[i]);
            continue;
        }
        images.emplace_back(std::move(image));
    }
    if (images.empty())
        images.emplace_back(Bundle::symbol("photo", 120, QColor(Qt::white)));
    testImages = std::move(images);
}

} // namespace kiplo
