#pragma once
// What the client tests share: the fake service started and configured in the test's home, a
// recording sleeper, photos with detail, and the body of a received request read as JSON.

#include "EscapedSpellings.h"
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

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kiplo::testing {

// A secret as a reply may echo it: its first letter, or every letter, as a JSON "\u00XX" escape.
inline std::string escapedInJson(std::string_view text, bool everyLetter)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && !everyLetter) {
            out += text.substr(i);
            break;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[i]));
        out += escape;
    }
    return out;
}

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

// The quality (1–100) a JPEG was written at, from its first quantisation table as libjpeg
// scales the standard luminance table; 0 when none matches.
inline int jpegQuality(const std::string& jpeg)
{
    static constexpr int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                           14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                           18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const std::size_t at = jpeg.find("\xFF\xDB");
    if (at == std::string::npos || at + 5 + 64 > jpeg.size())
        return 0;
    const auto* table = reinterpret_cast<const unsigned char*>(jpeg.data() + at + 5);
    // The table is stored in zigzag order: compare its first entry and its sum.
    int sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += table[i];
    for (int q = 1; q <= 100; ++q) {
        const int scale = q < 50 ? 5000 / q : 200 - q * 2;
        int expected = 0;
        for (int i = 0; i < 64; ++i)
            expected += std::clamp((kLuminance[i] * scale + 50) / 100, 1, 255);
        if (sum == expected && table[0] == std::clamp((kLuminance[0] * scale + 50) / 100, 1, 255))
            return q;
    }
    return 0;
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
