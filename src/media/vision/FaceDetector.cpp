#include "media/vision/FaceDetector.h"

#include "media/vision/ImageConversion.h"

#include <QDir>
#include <QFileInfo>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kiplo::media::vision {

namespace {

constexpr const char* kFaceCascade = "haarcascade_frontalface_default.xml";
constexpr const char* kEyeCascade = "haarcascade_eye.xml";
// Second look for eyes the general eye cascade misses (drawn or half-closed eyes), when present.
constexpr const char* kEyeSplitCascades[] = {"haarcascade_lefteye_2splits.xml", "haarcascade_righteye_2splits.xml"};
constexpr int kMaxDetectionSide = 800; // larger images are scaled down before detection

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

cv::Mat toGray(const cv::Mat& rgb)
{
    cv::Mat out;
    if (!rgb.empty())
        cv::cvtColor(rgb, out, cv::COLOR_RGB2GRAY);
    return out;
}

// The grey picture the cascades read. 32-bit images are read in place (no RGB copy) and large
// ones are first reduced by a whole factor, keeping at least the detection size, so a 12 MP
// photo costs a reduced copy instead of three full-size ones. Averaging before the grey
// conversion gives the same grey (both are linear).
cv::Mat grayForDetection(const QImage& image)
{
    int code = -1;
    switch (image.format()) {
    // Bytes B, G, R, A in memory (little-endian).
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: code = cv::COLOR_BGRA2GRAY; break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: code = cv::COLOR_RGBA2GRAY; break;
    default: return toGray(detail::rgb8(image));
    }
    if (image.isNull())
        return {};
    const cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    const int factor = std::max(image.width(), image.height()) / kMaxDetectionSide;
    cv::Mat reduced = view;
    if (factor >= 2)
        cv::resize(view, reduced, cv::Size(image.width() / factor, image.height() / factor), 0, 0, cv::INTER_AREA);
    cv::Mat gray;
    cv::cvtColor(reduced, gray, code);
    return gray;
}

} // namespace

struct FaceDetector::Impl {
    QString folder;
    std::mutex mutex; // cascades are not safe for concurrent use
    bool loaded = false;
    cv::CascadeClassifier face;
    cv::CascadeClassifier eye;
    std::vector<cv::CascadeClassifier> splitEyes;

    bool loadCascade(cv::CascadeClassifier& c, const char* name, QString* error)
    {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        if (!QFileInfo(path).isFile()) {
            setError(error, QStringLiteral("Face cascade missing: %1").arg(path));
            return false;
        }
        try {
            if (c.load(path.toStdString()) && !c.empty())
                return true;
        } catch (const cv::Exception&) {
        }
        setError(error, QStringLiteral("Face cascade unusable: %1").arg(path));
        return false;
    }

    bool ensureLoaded(QString* error)
    {
        if (loaded)
            return true;
        loaded = loadCascade(face, kFaceCascade, error) && loadCascade(eye, kEyeCascade, error);
        if (loaded) {
            splitEyes.clear();
            for (const char* name : kEyeSplitCascades) {
                cv::CascadeClassifier c;
                if (QFileInfo(QDir(folder).filePath(QString::fromLatin1(name))).isFile() && loadCascade(c, name, nullptr))
                    splitEyes.push_back(c);
            }
        }
        return loaded;
    }

    std::vector<FaceObservation> detect(cv::Mat gray, bool withLandmarks, QString* error)
    {
        if (gray.empty()) {
            setError(error, QStringLiteral("No image to detect faces in"));
            return {};
        }
        std::lock_guard lock(mutex);
        if (!ensureLoaded(error))
            return {};

        const double W = gray.cols, H = gray.rows;
        const double scale = std::min(1.0, double(kMaxDetectionSide) / std::max(W, H));
        cv::Mat small;
        if (scale < 1.0)
            cv::resize(gray, small, cv::Size(), scale, scale, cv::INTER_AREA);
        else
            small = gray;
        cv::equalizeHist(small, small);

        const int minSide = std::max(20, int(std::min(small.cols, small.rows) * 0.08));
        std::vector<cv::Rect> rects;
        try {
            face.detectMultiScale(small, rects, 1.1, 5, 0, cv::Size(minSide, minSide));
        } catch (const cv::Exception& e) {
            setError(error, QStringLiteral("Face detection failed: ") + QString::fromUtf8(e.what()));
            return {};
        }
        std::sort(rects.begin(), rects.end(), [](const cv::Rect& a, const cv::Rect& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });

        std::vector<FaceObservation> out;
        const double sw = small.cols, sh = small.rows;
        auto point = [&](double x, double y) { return QPointF(x / sw, 1.0 - y / sh); };
        for (const cv::Rect& r : rects) {
            FaceObservation obs;
            obs.boundingBox = {r.x / sw, 1.0 - (r.y + r.height) / sh, r.width / sw, r.height / sh};
            if (withLandmarks)
                obs.landmarks = landmarks(small, r, point);
            out.push_back(obs);
        }
        return out;
    }

    template <class ToPoint>
    FaceLandmarks landmarks(const cv::Mat& gray, const cv::Rect& f, ToPoint point)
    {
        // Eyes are searched in the upper part of the face, one in each half.
        const cv::Rect upper(f.x, f.y + int(f.height * 0.15), f.width, int(f.height * 0.45));
        const cv::Mat region = gray(upper & cv::Rect(0, 0, gray.cols, gray.rows));
        const int minEye = std::max(6, int(f.width * 0.12));
        auto find = [&](cv::CascadeClassifier& c, int neighbours) {
            std::vector<cv::Rect> found;
            try {
                c.detectMultiScale(region, found, 1.1, neighbours, 0, cv::Size(minEye, minEye),
                                   cv::Size(f.width / 2, f.width / 2));
            } catch (const cv::Exception&) {
                found.clear();
            }
            return found;
        };
        std::vector<cv::Rect> eyes = find(eye, 3);
        const double midX = f.x + f.width / 2.0;
        std::optional<cv::Point2d> left, right;
        double leftArea = 0, rightArea = 0;
        for (const cv::Rect& e : eyes) {
            const cv::Point2d c(upper.x + e.x + e.width / 2.0, upper.y + e.y + e.height / 2.0);
            const double a = e.area();
            if (c.x < midX && a > leftArea) {
                left = c;
                leftArea = a;
            } else if (c.x >= midX && a > rightArea) {
                right = c;
                rightArea = a;
            }
        }
        for (size_t i = 0; (!left || !right) && i < splitEyes.size(); ++i)
            for (const cv::Rect& e : find(splitEyes[i], 2)) {
                const cv::Point2d c(upper.x + e.x + e.width / 2.0, upper.y + e.y + e.height / 2.0);
                if (c.x < midX && !left)
                    left = c;
                else if (c.x >= midX && !right)
                    right = c;
            }
        FaceLandmarks lm;
        lm.eyesDetected = left && right;
        const cv::Point2d l = lm.eyesDetected ? *left : cv::Point2d(f.x + f.width * 0.3, f.y + f.height * 0.38);
        const cv::Point2d r = lm.eyesDetected ? *right : cv::Point2d(f.x + f.width * 0.7, f.y + f.height * 0.38);
        const cv::Point2d between = (l + r) * 0.5;
        lm.leftEye = point(l.x, l.y);
        lm.rightEye = point(r.x, r.y);
        lm.nose = point(between.x, between.y + f.height * 0.22);
        lm.mouth = point(between.x, between.y + f.height * 0.40);
        return lm;
    }
};

QString FaceDetector::defaultCascadeFolder()
{
    const QString env = qEnvironmentVariable("KIPLO_HAARCASCADES");
    if (!env.isEmpty())
        return env;
    return QStringLiteral("/usr/share/opencv4/haarcascades");
}

FaceDetector::FaceDetector(QString cascadeFolder) : d_(std::make_unique<Impl>())
{
    d_->folder = std::move(cascadeFolder);
}

FaceDetector::~FaceDetector() = default;

bool FaceDetector::load(QString* error)
{
    std::lock_guard lock(d_->mutex);
    return d_->ensureLoaded(error);
}

std::vector<FaceObservation> FaceDetector::detectFaces(const QImage& image, QString* error)
{
    return d_->detect(grayForDetection(image), false, error);
}

std::vector<FaceObservation> FaceDetector::detectFaces(const gpu::PixelBuffer& buffer, QString* error)
{
    return d_->detect(toGray(detail::rgb8(buffer)), false, error);
}

std::vector<FaceObservation> FaceDetector::detectLandmarks(const QImage& image, QString* error)
{
    return d_->detect(grayForDetection(image), true, error);
}

std::vector<FaceObservation> FaceDetector::detectLandmarks(const gpu::PixelBuffer& buffer, QString* error)
{
    return d_->detect(toGray(detail::rgb8(buffer)), true, error);
}

} // namespace kiplo::media::vision
