#pragma once
// The portrait edit's tests: the stand-in service in the test's home and what it was sent.

#include "ai/screens/portrait/BananaFaceOptions.h"

#include "profile_stage.h"

namespace kiplo::testing {

// The size of the photo in each generate request the stand-in received, in order.
inline std::vector<QSize> sentPhotoSizes(const fake::FakeAiService& fake)
{
    std::vector<QSize> sizes;
    for (const auto& r : fake.requests()) {
        if (r.method != "POST")
            continue;
        const auto body = nlohmann::json::parse(r.body, nullptr, false);
        for (const auto& part : body["contents"][0]["parts"])
            if (part.contains("inlineData")) {
                const QByteArray bytes =
                    QByteArray::fromBase64(QByteArray::fromStdString(part["inlineData"]["data"].get<std::string>()));
                sizes.push_back(QImage::fromData(bytes).size());
            }
    }
    return sizes;
}

inline const std::string kEnhanceOnly = BananaFacePromptBuilder::kEnhanceOnly;

} // namespace kiplo::testing
