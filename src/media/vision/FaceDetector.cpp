#include "media/vision/FaceDetector.h"

#include "media/vision/FaceNetwork.h"
#include "media/vision/ImageConversion.h"
#include "platform/Bundle.h"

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
// A second frontal cascade, trained apart from the first, confirms each face the first one finds.
constexpr const char* kConfirmCascade = "haarcascade_frontalface_alt2.xml";
constexpr const char* kEyeCascade = "haarcascade_eye.xml";
// Second look for eyes the general eye cascade misses (drawn or half-closed eyes), when present.
constexpr const char* kEyeSplitCascades[] = {"haarcascade_lefteye_2splits.xml", "haarcascade_righteye_2splits.xml"};
constexpr int kMaxDetectionSide = 800; // larger images are scaled down before detection

// Tuned on generated photos with and without faces (foliage, flowered prints, crowds of small
// heads, faces tilted, shaded, blurred, from 45 to 300 pixels) and on real photographs (portraits,
// a player before a crowd of blurred heads, a cat, a cup): the first cascade is generous so that
// small faces are kept; what it finds counts only when the second cascade, run on the candidate
// enlarged to at least kConfirmSide pixels, finds a face of about its size centred in it with at
// least kConfirmNeighbours neighbours, both as it is and mirrored (faces are symmetric, textures
// seldom are), and, in a colour picture, skin tones cover at least kSkinShare of the candidate's
// middle. Foliage, prints and crowds fail one test or another. The second cascade is trained on
// upright faces: a head held a little to one side (as in most portraits) drops from 20 neighbours
// to 2–6, so the candidate is also tried turned by ±kConfirmRoll / 2 and ±kConfirmRoll degrees,
// each angle as it is and mirrored; textures gain little by turning (a cat, a shirt, blurred heads
// stay at 0–4).
constexpr int kFaceNeighbours = 3;
constexpr int kConfirmNeighbours = 8;
constexpr int kConfirmSide = 90;
constexpr double kConfirmRoll = 12;
constexpr double kSkinShare = 0.3;
// Below this mean chroma (0–255) a picture counts as grey, and the skin test is skipped.
constexpr double kGreyChroma = 6.0;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The picture the cascades read: RGB, at most kMaxDetectionSide long.
cv::Mat reduceForDetection(const cv::Mat& rgb)
{
    const double scale = std::min(1.0, double(kMaxDetectionSide) / std::max(rgb.cols, rgb.rows));
    if (rgb.empty() || scale >= 1.0)
        return rgb;
    cv::Mat small;
    cv::resize(rgb, small, cv::Size(), scale, scale, cv::INTER_AREA);
    return small;
}

// 32-bit images are read in place (no full-size RGB copy) and large ones are first reduced by a
// whole factor, keeping at least the detection size, so a 12 MP photo costs a reduced copy
// instead of three full-size ones.
cv::Mat colourForDetection(const QImage& image)
{
    int code = -1;
    switch (image.format()) {
    // Bytes B, G, R, A in memory (little-endian).
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: code = cv::COLOR_BGRA2RGB; break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: code = cv::COLOR_RGBA2RGB; break;
    default: return reduceForDetection(detail::rgb8(image));
    }
    if (image.isNull())
        return {};
    const cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    const int factor = std::max(image.width(), image.height()) / kMaxDetectionSide;
    cv::Mat reduced = view;
    // A whole factor on a whole number of blocks takes OpenCV's fast block average (the last
    // factor − 1 columns and rows at most are left out). From a factor of 4 on, a bilinear step to
    // twice the size comes first (it reads a fraction of the pixels), then a 2 × 2 average: under
    // half the time of averaging every pixel of a 12-megapixel photo, with no aliasing the
    // detectors notice.
    if (factor >= 2) {
        const cv::Size size(image.width() / factor, image.height() / factor);
        const cv::Mat whole = view(cv::Rect(0, 0, size.width * factor, size.height * factor));
        if (factor >= 4) {
            cv::Mat twice;
            cv::resize(whole, twice, size * 2, 0, 0, cv::INTER_LINEAR);
            cv::resize(twice, reduced, size, 0, 0, cv::INTER_AREA);
        } else {
            cv::resize(whole, reduced, size, 0, 0, cv::INTER_AREA);
        }
    }
    cv::Mat rgb;
    cv::cvtColor(reduced, rgb, code);
    return reduceForDetection(rgb);
}

bool isGrey(const cv::Mat& rgb)
{
    cv::Mat ycrcb, chroma;
    cv::cvtColor(rgb, ycrcb, cv::COLOR_RGB2YCrCb);
    cv::absdiff(ycrcb, cv::Scalar(0, 128, 128), chroma);
    const cv::Scalar mean = cv::mean(chroma);
    return mean[1] + mean[2] < kGreyChroma;
}

// The share of skin tones in the middle half of `face`: the usual box of skin chroma (Cr 133–173,
// Cb 77–127), which holds light and dark skin alike, above a floor of brightness.
double skinShare(const cv::Mat& rgb, const cv::Rect& face)
{
    const cv::Rect middle =
        cv::Rect(face.x + face.width / 4, face.y + face.height / 4, face.width / 2, face.height / 2) &
        cv::Rect(0, 0, rgb.cols, rgb.rows);
    if (middle.empty())
        return 0;
    cv::Mat ycrcb, skin;
    cv::cvtColor(rgb(middle), ycrcb, cv::COLOR_RGB2YCrCb);
    cv::inRange(ycrcb, cv::Scalar(40, 133, 77), cv::Scalar(255, 173, 127), skin);
    return double(cv::countNonZero(skin)) / double(middle.area());
}

} // namespace

struct FaceDetector::Impl {
    QString folder;
    QString modelPath;
    std::mutex mutex; // cascades are not safe for concurrent use (the trained model serialises its own runs)
    bool networkTried = false;
    std::shared_ptr<detail::FaceNetwork> network; // the trained model, when it could be loaded
    bool loaded = false;
    cv::CascadeClassifier face;
    cv::CascadeClassifier confirm;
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

    // The trained model, when it loads (loading it may log: not under the lock).
    std::shared_ptr<detail::FaceNetwork> trainedModel()
    {
        {
            std::lock_guard lock(mutex);
            if (networkTried)
                return network;
        }
        auto loaded = detail::FaceNetwork::shared(modelPath);
        std::lock_guard lock(mutex);
        networkTried = true;
        network = std::move(loaded);
        return network;
    }

    bool ensureCascades(QString* error)
    {
        if (loaded)
            return true;
        loaded = loadCascade(face, kFaceCascade, error) && loadCascade(confirm, kConfirmCascade, error) &&
                 loadCascade(eye, kEyeCascade, error);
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

    // Is the candidate `f` of the equalised grey picture a face for the second cascade, as it is
    // and mirrored, upright or turned by up to ±kConfirmRoll degrees?
    bool confirmedBySecondCascade(const cv::Mat& gray, const cv::Rect& f)
    {
        const int margin = f.width / 3;
        const cv::Rect around = cv::Rect(f.x - margin, f.y - margin, f.width + 2 * margin, f.height + 2 * margin) &
                                cv::Rect(0, 0, gray.cols, gray.rows);
        const double k = std::max(1.0, double(kConfirmSide) / f.width);
        cv::Mat crop;
        cv::resize(gray(around), crop, cv::Size(), k, k, cv::INTER_LINEAR);
        const int side = int(f.width * k);
        // The candidate's box in the crop; a face found must be centred within it.
        const cv::Rect2d inCrop((f.x - around.x) * k, (f.y - around.y) * k, f.width * k, f.height * k);
        const cv::Point2f pivot(float(inCrop.x + inCrop.width / 2), float(inCrop.y + inCrop.height / 2));
        auto found = [&](const cv::Mat& picture, bool mirrored) {
            std::vector<cv::Rect> faces;
            confirm.detectMultiScale(picture, faces, 1.1, kConfirmNeighbours, 0, cv::Size(side * 6 / 10, side * 6 / 10),
                                     cv::Size(side * 16 / 10, side * 16 / 10));
            return std::any_of(faces.begin(), faces.end(), [&](const cv::Rect& r) {
                double cx = r.x + r.width / 2.0;
                if (mirrored)
                    cx = picture.cols - cx;
                return inCrop.contains(cv::Point2d(cx, r.y + r.height / 2.0));
            });
        };
        for (double angle : {0.0, -kConfirmRoll / 2, kConfirmRoll / 2, -kConfirmRoll, kConfirmRoll}) {
            cv::Mat turned = crop;
            if (angle != 0)
                cv::warpAffine(crop, turned, cv::getRotationMatrix2D(pivot, angle, 1.0), crop.size(), cv::INTER_LINEAR,
                               cv::BORDER_REPLICATE);
            if (!found(turned, false))
                continue;
            cv::Mat mirror;
            cv::flip(turned, mirror, 1);
            if (found(mirror, true))
                return true;
        }
        return false;
    }

    std::vector<FaceObservation> detect(const cv::Mat& rgb, bool withLandmarks, QString* error)
    {
        if (rgb.empty()) {
            setError(error, QStringLiteral("No image to detect faces in"));
            return {};
        }
        if (const auto model = trainedModel()) {
            try {
                return fromNetwork(model->detect(rgb), rgb.size(), withLandmarks);
            } catch (const cv::Exception& e) {
                setError(error, QStringLiteral("Face detection failed: ") + QString::fromUtf8(e.what()));
                return {};
            }
        }
        std::lock_guard lock(mutex);
        if (!ensureCascades(error))
            return {};

        cv::Mat gray;
        cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
        cv::equalizeHist(gray, gray);

        const int minSide = std::max(20, int(std::min(gray.cols, gray.rows) * 0.08));
        std::vector<cv::Rect> rects;
        try {
            face.detectMultiScale(gray, rects, 1.1, kFaceNeighbours, 0, cv::Size(minSide, minSide));
            std::erase_if(rects, [&](const cv::Rect& r) { return !confirmedBySecondCascade(gray, r); });
            if (!rects.empty() && !isGrey(rgb))
                std::erase_if(rects, [&](const cv::Rect& r) { return skinShare(rgb, r) < kSkinShare; });
        } catch (const cv::Exception& e) {
            setError(error, QStringLiteral("Face detection failed: ") + QString::fromUtf8(e.what()));
            return {};
        }
        std::sort(rects.begin(), rects.end(), [](const cv::Rect& a, const cv::Rect& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });

        std::vector<FaceObservation> out;
        const double sw = gray.cols, sh = gray.rows;
        auto point = [&](double x, double y) { return QPointF(x / sw, 1.0 - y / sh); };
        for (const cv::Rect& r : rects) {
            FaceObservation obs;
            obs.boundingBox = {r.x / sw, 1.0 - (r.y + r.height) / sh, r.width / sw, r.height / sh};
            if (withLandmarks)
                obs.landmarks = landmarks(gray, r, point);
            out.push_back(obs);
        }
        return out;
    }

    static std::vector<FaceObservation> fromNetwork(std::vector<detail::NetworkFace> faces, cv::Size size,
                                                    bool withLandmarks)
    {
        std::sort(faces.begin(), faces.end(), [](const detail::NetworkFace& a, const detail::NetworkFace& b) {
            return a.box.y != b.box.y ? a.box.y < b.box.y : a.box.x < b.box.x;
        });
        const double sw = size.width, sh = size.height;
        auto point = [&](const cv::Point2d& p) {
            return QPointF(std::clamp(p.x / sw, 0.0, 1.0), std::clamp(1.0 - p.y / sh, 0.0, 1.0));
        };
        std::vector<FaceObservation> out;
        for (const detail::NetworkFace& f : faces) {
            FaceObservation obs;
            obs.boundingBox = {f.box.x / sw, 1.0 - (f.box.y + f.box.height) / sh, f.box.width / sw, f.box.height / sh};
            if (withLandmarks) {
                FaceLandmarks lm;
                lm.leftEye = point(f.keypoints[0]);
                lm.rightEye = point(f.keypoints[1]);
                lm.nose = point(f.keypoints[2]);
                lm.mouth = point(f.keypoints[3]);
                lm.eyesDetected = true;
                obs.landmarks = lm;
            }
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

QString FaceDetector::defaultModelPath()
{
    const QString name = QString::fromLatin1(detail::FaceNetwork::kModelFile);
    return Bundle::path(name).value_or(Bundle::root() + QLatin1Char('/') + name);
}

FaceDetector::FaceDetector(QString cascadeFolder, QString modelPath) : d_(std::make_unique<Impl>())
{
    d_->folder = std::move(cascadeFolder);
    d_->modelPath = std::move(modelPath);
}

FaceDetector::~FaceDetector() = default;

bool FaceDetector::load(QString* error)
{
    if (d_->trainedModel())
        return true;
    std::lock_guard lock(d_->mutex);
    return d_->ensureCascades(error);
}

FaceDetector::Method FaceDetector::method() { return d_->trainedModel() ? Method::trained : Method::classical; }

std::vector<FaceObservation> FaceDetector::detectFaces(const QImage& image, QString* error)
{
    return d_->detect(colourForDetection(image), false, error);
}

std::vector<FaceObservation> FaceDetector::detectFaces(const gpu::PixelBuffer& buffer, QString* error)
{
    return d_->detect(reduceForDetection(detail::rgb8(buffer)), false, error);
}

std::vector<FaceObservation> FaceDetector::detectLandmarks(const QImage& image, QString* error)
{
    return d_->detect(colourForDetection(image), true, error);
}

} // namespace kiplo::media::vision
