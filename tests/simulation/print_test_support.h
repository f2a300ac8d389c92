#pragma once
// Helpers of the print tests: fixed dates, a frame loader that counts or hides pictures.

#include "../kernels/kernels_test_support.h"

#include "platform/Bundle.h"
#include "simulation/print/PrintSupport.h"

#include <QDateTime>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace kiplo::testing {

inline QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

// Loads frame pictures from the bundle, counting the loads per name; names in `hidden` are
// missing. Restores the bundle loader when it goes.
class FrameLoads {
public:
    explicit FrameLoads(std::set<std::string> hidden = {})
    {
        previous_ = setFrameImageLoader([this, hidden](const std::string& name) {
            {
                std::lock_guard lock(mutex_);
                ++loads_[name];
            }
            const auto path = Bundle::imagePath(QString::fromStdString(name));
            if (hidden.count(name) || !path)
                return gpu::PlatformImage();
            return gpu::PlatformImage::fromFile(*path);
        });
    }
    ~FrameLoads() { setFrameImageLoader(previous_); }
    FrameLoads(const FrameLoads&) = delete;
    FrameLoads& operator=(const FrameLoads&) = delete;
    int of(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        return loads_[name];
    }

private:
    std::mutex mutex_;
    std::map<std::string, int> loads_;
    FrameImageLoader previous_;
};

} // namespace kiplo::testing
