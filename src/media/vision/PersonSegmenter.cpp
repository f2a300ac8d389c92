#include "media/vision/PersonSegmenter.h"

#include "media/vision/FaceDetector.h"
#include "media/vision/ImageConversion.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>

namespace kiplo::media::vision {

namespace {

// Detection and cutting work on a copy at most this long.
constexpr int kWorkSide = 512;
constexpr int kGrabCutIterations = 4;
constexpr uint64_t kSeed = 0x6b69706c6f; // GrabCut's clustering starts from OpenCV's generator

struct WorkCopy {
    cv::Mat rgb;
    double scale = 1; // work pixels per image pixel
};

WorkCopy workCopy(const QImage& image)
{
    WorkCopy w;
    const cv::Mat rgb = detail::rgb8(image);
    if (rgb.empty())
        return w;
    const int side = std::max(rgb.cols, rgb.rows);
    w.scale = side > kWorkSide ? double(kWorkSide) / side : 1.0;
    if (w.scale < 1.0)
        cv::resize(rgb, w.rgb, cv::Size(), w.scale, w.scale, cv::INTER_AREA);
    else
        w.rgb = rgb;
    return w;
}

QRect toImage(const cv::Rect& r, double scale, const QSize& size)
{
    const QRect q(int(std::floor(r.x / scale)), int(std::floor(r.y / scale)), int(std::ceil(r.width / scale)),
                  int(std::ceil(r.height / scale)));
    return q.intersected(QRect(QPoint(0, 0), size));
}

cv::Rect toWork(const QRect& r, double scale, const cv::Size& size)
{
    cv::Rect w(int(std::floor(r.x() * scale)), int(std::floor(r.y() * scale)), int(std::ceil(r.width() * scale)),
               int(std::ceil(r.height() * scale)));
    return w & cv::Rect(0, 0, size.width, size.height);
}

bool readingOrder(const QRect& a, const QRect& b)
{
    return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
}

} // namespace

PersonSegmenter::PersonSegmenter() : faces_(std::make_unique<FaceDetector>()) {}
PersonSegmenter::~PersonSegmenter() = default;

PersonRectangles PersonSegmenter::humanRectangles(const QImage& image)
{
    PersonRectangles out;
    const WorkCopy work = workCopy(image);
    if (work.rgb.empty())
        return out;
    const QSize size = image.size();

    // Whole figures: the pedestrian detector needs 64 × 128 pixels at least.
    if (work.rgb.cols >= 64 && work.rgb.rows >= 128) {
        cv::HOGDescriptor hog;
        hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        cv::Mat grey;
        cv::cvtColor(work.rgb, grey, cv::COLOR_RGB2GRAY);
        std::vector<cv::Rect> found;
        hog.detectMultiScale(grey, found, 0, cv::Size(8, 8), cv::Size(16, 16), 1.05, 2);
        for (const cv::Rect& r : found)
            if (QRect q = toImage(r, work.scale, size); !q.isEmpty())
                out.people.push_back(q);
    }
    // Portraits: head and shoulders grown from each face (three faces wide, down to about four
    // face heights below the brow).
    for (const FaceObservation& f : faces_->detectFaces(image)) {
        const auto& b = f.boundingBox; // normalised, bottom-left origin
        const QRect face(int(b.x * size.width()), int((1.0 - b.y - b.height) * size.height()),
                         int(std::ceil(b.width * size.width())), int(std::ceil(b.height * size.height())));
        const QRect body(face.x() - face.width(), face.y() - face.height() / 3, face.width() * 3, face.height() * 5);
        out.faces.push_back(face.intersected(QRect(QPoint(0, 0), size)));
        out.people.push_back(body.intersected(QRect(QPoint(0, 0), size)));
    }
    std::sort(out.people.begin(), out.people.end(), readingOrder);
    std::sort(out.faces.begin(), out.faces.end(), readingOrder);
    return out;
}

QImage PersonSegmenter::personMask(const QImage& image) { return personMask(image, humanRectangles(image)); }

QImage PersonSegmenter::personMask(const QImage& image, const PersonRectangles& rectangles)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    QImage mask(image.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    if (rectangles.people.empty())
        return mask;
    const WorkCopy work = workCopy(image);
    if (work.rgb.empty())
        return {};
    const cv::Size size = work.rgb.size();
    // Seeds: outside every rectangle background, inside probable background, over the figure's
    // likely outline probable person, the ovals of faces sure person. The outline: for a face, the head (the
    // face a little enlarged) and a torso below it two faces wide; for a whole figure from the
    // pedestrian detector, the rectangle's inscribed ellipse.
    cv::Mat labels(size, CV_8UC1, cv::Scalar(cv::GC_BGD));
    for (const QRect& r : rectangles.people)
        labels(toWork(r, work.scale, size)).setTo(cv::GC_PR_BGD);
    auto ellipse = [&](double cx, double cy, double rx, double ry, int label = cv::GC_PR_FGD) {
        cv::ellipse(labels, cv::Point(int(cx * work.scale), int(cy * work.scale)),
                    cv::Size(std::max(1, int(rx * work.scale)), std::max(1, int(ry * work.scale))), 0, 0, 360,
                    cv::Scalar(label), cv::FILLED);
    };
    for (const QRect& r : rectangles.people) {
        const bool fromFace = std::any_of(rectangles.faces.begin(), rectangles.faces.end(),
                                          [&](const QRect& f) { return r.contains(f.center()); });
        if (!fromFace)
            ellipse(r.center().x(), r.center().y(), r.width() / 2.0, r.height() / 2.0);
    }
    for (const QRect& f : rectangles.faces) {
        const double cx = f.center().x(), w = f.width(), h = f.height();
        ellipse(cx, f.center().y(), w * 0.65, h * 0.8);                // head and hair
        ellipse(cx, f.bottom() + 2.2 * h, w * 1.1, 2.2 * h);           // neck, shoulders, torso
    }
    for (const QRect& f : rectangles.faces) // the face's own oval
        ellipse(f.center().x(), f.center().y(), f.width() * 0.4, f.height() * 0.45, cv::GC_FGD);
    cv::Mat cut = labels.clone();
    try {
        // GrabCut clusters colours from OpenCV's shared generator: seeded per call, the same
        // photo gives the same mask (the generator is per thread).
        cv::theRNG().state = kSeed;
        cv::Mat background, foreground;
        cv::grabCut(work.rgb, cut, cv::Rect(), background, foreground, kGrabCutIterations, cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception&) {
        cut = labels; // one label everywhere (a rectangle over the whole photo): keep the seeds
    }
    cv::Mat person = (cut == cv::GC_FGD) | (cut == cv::GC_PR_FGD);
    // Feathered edges, then the image's size.
    cv::GaussianBlur(person, person, cv::Size(0, 0), 1.5);
    cv::Mat full(image.height(), image.width(), CV_8UC1, mask.bits(), size_t(mask.bytesPerLine()));
    cv::resize(person, full, full.size(), 0, 0, cv::INTER_LINEAR);
    return mask;
}

} // namespace kiplo::media::vision
