#include "media/vision/PersonSegmenter.h"

#include "media/vision/FaceDetector.h"
#include "media/vision/ImageConversion.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>

namespace kiplo::media::vision {

namespace {

// Finding people and cutting them out work on one normalised copy of the photo, this long
// whatever the photo's size, so one photo gives the same people and the same mask at every size.
constexpr int kWorkSide = 512;
constexpr int kGrabCutIterations = 4;
// A fine, fixed grain laid over the copy GrabCut reads (standard deviation in 8-bit levels): it
// gives every colour cluster some spread, so a small flat patch (a strip of clothing among the
// background's samples) cannot outweigh a large region and flip it, and the cut does not turn
// on the few levels by which copies of one photo at different sizes differ.
constexpr double kGrain = 6;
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
    w.scale = double(kWorkSide) / std::max(rgb.cols, rgb.rows);
    const cv::Size size(std::max(1, int(std::lround(rgb.cols * w.scale))), std::max(1, int(std::lround(rgb.rows * w.scale))));
    cv::resize(rgb, w.rgb, size, 0, 0, w.scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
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

// The region a person grown from face `f` may take (work pixels): from almost a face height
// above the brow (hair) to the bottom of the picture, two and a half faces to each side.
cv::Rect reachOfFace(const cv::Rect2d& f, const cv::Size& size)
{
    const double cx = f.x + f.width / 2;
    const cv::Rect2d r(cx - 2.6 * f.width, f.y - 0.9 * f.height, 5.2 * f.width, size.height);
    return cv::Rect(r) & cv::Rect(0, 0, size.width, size.height);
}

// Seeds of a person grown from face `f`: the head grown upwards and sideways for the hair, the
// neck, and the shoulders and torso widening below them, all probably person; the face's oval and
// the chest below the neck surely person, so the clothing's colours are the person's whatever
// they are.
void seedFromFace(cv::Mat& labels, const cv::Rect2d& f)
{
    const double cx = f.x + f.width / 2, cy = f.y + f.height / 2, w = f.width, h = f.height;
    const double bottom = f.y + h;
    auto pt = [](double x, double y) { return cv::Point(int(std::lround(x)), int(std::lround(y))); };
    auto oval = [&](double x, double y, double rx, double ry, int label) {
        cv::ellipse(labels, pt(x, y), cv::Size(std::max(1, int(rx)), std::max(1, int(ry))), 0, 0, 360,
                    cv::Scalar(label), cv::FILLED);
    };
    oval(cx, cy - 0.2 * h, 0.85 * w, 0.85 * h, cv::GC_PR_FGD); // head and hair
    const std::vector<cv::Point> body = {pt(cx - 0.3 * w, bottom - 0.1 * h), pt(cx + 0.3 * w, bottom - 0.1 * h),
                                         pt(cx + 0.35 * w, bottom + 0.45 * h), pt(cx + 1.3 * w, bottom + 0.8 * h),
                                         pt(cx + 1.6 * w, bottom + 5.0 * h), pt(cx - 1.6 * w, bottom + 5.0 * h),
                                         pt(cx - 1.3 * w, bottom + 0.8 * h), pt(cx - 0.35 * w, bottom + 0.45 * h)};
    cv::fillPoly(labels, std::vector<std::vector<cv::Point>>{body}, cv::Scalar(cv::GC_PR_FGD));
    oval(cx, cy, 0.4 * w, 0.45 * h, cv::GC_FGD);
    cv::rectangle(labels, pt(cx - 0.12 * w, bottom), pt(cx + 0.12 * w, bottom + 0.6 * h), cv::Scalar(cv::GC_FGD),
                  cv::FILLED);
    oval(cx, bottom + 1.5 * h, 0.45 * w, 0.6 * h, cv::GC_FGD);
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
    // Portraits: a person grown from each confirmed face, found on the same copy.
    const QImage view(work.rgb.data, work.rgb.cols, work.rgb.rows, int(work.rgb.step), QImage::Format_RGB888);
    const cv::Size workSize = work.rgb.size();
    for (const FaceObservation& f : faces_->detectFaces(view)) {
        const auto& b = f.boundingBox; // normalised, bottom-left origin
        const cv::Rect2d face(b.x * workSize.width, (1.0 - b.y - b.height) * workSize.height, b.width * workSize.width,
                              b.height * workSize.height);
        out.faces.push_back(toImage(cv::Rect(face), work.scale, size));
        out.people.push_back(toImage(reachOfFace(face, workSize), work.scale, size));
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
    auto inWork = [&](const QRect& r) {
        return cv::Rect2d(r.x() * work.scale, r.y() * work.scale, r.width() * work.scale, r.height() * work.scale);
    };
    auto grownFromFace = [&](const QRect& r) {
        return std::any_of(rectangles.faces.begin(), rectangles.faces.end(),
                           [&](const QRect& f) { return r.contains(f.center()); });
    };
    // Seeds: outside every person's reach background, inside it probable background; over a
    // whole figure from the pedestrian detector its rectangle's inscribed ellipse probable person;
    // around each face its head, hair, neck, shoulders and torso (seedFromFace).
    cv::Mat labels(size, CV_8UC1, cv::Scalar(cv::GC_BGD));
    for (const QRect& r : rectangles.people)
        labels(toWork(r, work.scale, size)).setTo(cv::GC_PR_BGD);
    for (const QRect& f : rectangles.faces)
        labels(reachOfFace(inWork(f), size)).setTo(cv::GC_PR_BGD);
    for (const QRect& r : rectangles.people)
        if (!grownFromFace(r)) {
            const cv::Rect2d w = inWork(r);
            cv::ellipse(labels, cv::Point(int(w.x + w.width / 2), int(w.y + w.height / 2)),
                        cv::Size(std::max(1, int(w.width / 2)), std::max(1, int(w.height / 2))), 0, 0, 360,
                        cv::Scalar(cv::GC_PR_FGD), cv::FILLED);
        }
    for (const QRect& f : rectangles.faces)
        seedFromFace(labels, inWork(f));
    cv::Mat cut = labels.clone();
    try {
        // GrabCut clusters colours from OpenCV's shared generator: seeded per call, the same
        // photo gives the same mask (the generator is per thread).
        cv::theRNG().state = kSeed;
        cv::Mat grain(work.rgb.size(), CV_16SC3), grainy;
        cv::RNG(kSeed).fill(grain, cv::RNG::NORMAL, 0, kGrain);
        work.rgb.convertTo(grainy, CV_16SC3);
        grainy += grain;
        grainy.convertTo(grainy, CV_8UC3);
        cv::Mat background, foreground;
        cv::grabCut(grainy, cut, cv::Rect(), background, foreground, kGrabCutIterations, cv::GC_INIT_WITH_MASK);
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
