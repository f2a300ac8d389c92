#pragma once
// What the client tests share: the fake service started and configured in the test's home, a
// recording sleeper, photos with detail, and the body of a received request read as JSON.

#include "FakeAiService.h"
#include "TestSupport.h"
#include "ai/clients/ReplicateAPI.h"
#include "ai/clients/web/Base64.h"
#include "ai/clients/web/Sleeper.h"
#include "gpu/PlatformImage.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace kiplo::testing {

// A picture with stripes and a gradient, so a negative and a resize can be told apart.
inline gpu::PlatformImage scenePhoto(int width, int height, double scale = 1.0)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(40 + 160 * x / std::max(1, width), (y / 8) % 2 ? 200 : 60, 90);
    }
    return gpu::PlatformImage(image, scale);
}

// The photo of a data URL, decoded.
inline QImage imageOfDataUrl(const std::string& url)
{
    const std::string prefix = "data:image/jpeg;base64,";
    if (url.rfind(prefix, 0) != 0)
        return {};
    const auto bytes = web::base64Decode(std::string_view(url).substr(prefix.size()));
    return bytes ? QImage::fromData(QByteArray::fromStdString(*bytes)) : QImage();
}

inline std::string jpegOf(const gpu::PlatformImage& image)
{
    return image.jpegData(0.9).toStdString();
}

class FakeServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        fake.writeConfigurationFile();
    }

    ReplicateAPI::Options options(double timeout = 60) const
    {
        ReplicateAPI::Options o;
        o.sleeper = sleeper;
        o.timeout = timeout;
        return o;
    }

    // Received requests of one method.
    std::vector<fake::ReceivedRequest> received(const std::string& method) const
    {
        std::vector<fake::ReceivedRequest> out;
        for (auto& r : fake.requests())
            if (r.method == method)
                out.push_back(r);
        return out;
    }

    nlohmann::json firstBody() const
    {
        const auto all = fake.requests();
        return all.empty() ? nlohmann::json() : nlohmann::json::parse(all.front().body, nullptr, false);
    }

    fake::FakeAiService fake;
    std::shared_ptr<web::RecordingSleeper> sleeper = std::make_shared<web::RecordingSleeper>();
};

} // namespace kiplo::testing
