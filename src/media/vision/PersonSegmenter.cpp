#include "media/vision/PersonSegmenter.h"

#include "media/vision/FaceDetector.h"
#include "media/vision/ImageConversion.h"
#include "media/vision/PersonNetwork.h"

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

// Growing a person from their face. The first cut keeps what the face's template and GrabCut's
// colour models agree on; limbs and hair reaching past the template, or coloured like the
// background, are then continued from it:
// - skin: the face's own skin tone (its median Cr and Cb, within kSkinTolerance), in connected
//   patches that touch the first cut, each at most kLimbFaces face areas (an arm, a leg; a wall
//   or a candle of skin-like colour is larger or does not touch) and within kLimbReach face
//   widths of the face's centre;
// - hair: the colour just above the face's box (its median Lab, within kHairTolerance), in the
//   patch that holds that sample and lies within the head's reach; inside the head's oval it is
//   surely person;
// then GrabCut runs again over the grown seeds, and kGrowRounds times more on a band of
// kGrowBand face widths around the person, so clothing continues along a limb. Holes smaller than
// kHoleFaces face areas (a collar inside a ring) are filled.
constexpr int kSkinTolerance = 14;
constexpr double kLimbFaces = 3.0;
constexpr double kLimbReach = 6.0;
constexpr int kHairTolerance = 30; // |ΔL| / 2 + |Δa| + |Δb|
constexpr int kGrowRounds = 2;
constexpr double kGrowBand = 0.6;
constexpr double kHoleFaces = 1.0;

// The trained model's cut. Its probability map is refined along the photo's edges by a guided
// filter (guided by the work copy's grey, over a window of kGuideRadius work pixels, with
// regularisation kGuideEpsilon), so the mask's border follows hair and clothing more closely than
// the model's 256-pixel map; the person is where the refined map passes kPersonProbability.
// Measured on the tuning photos (a portrait in uniform, an astronaut before a flag, a footballer
// before a crowd; regions.txt), none of the check photos: a higher threshold spills less onto the
// background beside the portrait but drops the footballer's limbs; the filter's window and
// regularisation change little between 2 and 8 pixels and 1e-4 and 1e-2.
constexpr int kGuideRadius = 4;
constexpr double kGuideEpsilon = 1e-3;
constexpr double kPersonProbability = 0.5;
// The crop a person found by their face is looked at again in: kCropFaces face widths to each
// side of the face's centre, from just above the hair down kCropHeightFaces face heights (a
// standing figure is some eight heads tall, a head about 1.4 of the face's boxes).
constexpr double kCropFaces = 3.5;
constexpr double kCropHeightFaces = 11.0;
// A crop that shows its person at least kFinerCrop times as finely as the work copy's pass (a
// small, whole figure) may also take away: seen that coarsely, the model runs the figure together
// with what stands beside and between their legs, and where the crop's pass is sure there is no
// person (below kSureBackground) it holds. Only from kClearBelowFaces face heights below the
// face's top (at the shoulders the crop's pass drops or keeps an outstretched arm as the photo's
// size changes: measured on the tuning photos' footballer, whose masks at three sizes agree as
// closely as without the clearing), and only within kClearMarginFaces face widths of the coarse
// pass's border, where its spill lies (deeper inside, a torso the model knows only coarsely, the
// generated flowered shirt of the tests, is cleared from 2.5 on). A crop nearly as large as the
// copy, a portrait, only adds.
constexpr double kFinerCrop = 1.5;
constexpr double kSureBackground = 0.1;
constexpr double kClearBelowFaces = 2.0;
constexpr double kClearMarginFaces = 1.5;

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

// Whole work pixels covering `r`, within `whole`.
cv::Rect toWork(const cv::Rect2d& r, const cv::Rect& whole)
{
    return cv::Rect(int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.width)), int(std::ceil(r.height))) & whole;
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
    cv::rectangle(labels, pt(cx - 0.25 * w, bottom), pt(cx + 0.25 * w, bottom + 0.6 * h), cv::Scalar(cv::GC_FGD),
                  cv::FILLED);
    oval(cx, bottom + 1.5 * h, 0.45 * w, 0.6 * h, cv::GC_FGD);
}

// GrabCut over `labels` (updated in place); the person is what ends as (probable) foreground.
cv::Mat cut(const cv::Mat& picture, cv::Mat& labels, int iterations)
{
    // GrabCut clusters colours from OpenCV's shared generator: seeded per call, the same photo
    // gives the same mask (the generator is per thread).
    cv::theRNG().state = kSeed;
    cv::Mat background, foreground;
    cv::grabCut(picture, labels, cv::Rect(), background, foreground, iterations, cv::GC_INIT_WITH_MASK);
    return (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
}

// The connected patches of `mask` that `touching` meets.
cv::Mat patchesTouching(const cv::Mat& mask, const cv::Mat& touching, double maxArea = 0)
{
    cv::Mat patches, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, patches, stats, centroids, 8, CV_32S);
    std::vector<uchar> keep(size_t(n), 0);
    for (int y = 0; y < mask.rows; ++y) {
        const int* p = patches.ptr<int>(y);
        const uchar* t = touching.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (p[x] > 0 && t[x])
                keep[size_t(p[x])] = 1;
    }
    for (int i = 1; i < n; ++i)
        if (maxArea > 0 && stats.at<int>(i, cv::CC_STAT_AREA) > maxArea)
            keep[size_t(i)] = 0;
    cv::Mat out = cv::Mat::zeros(mask.size(), CV_8U);
    for (int y = 0; y < mask.rows; ++y) {
        const int* p = patches.ptr<int>(y);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            o[x] = keep[size_t(p[x])] ? 255 : 0;
    }
    return out;
}

uchar median(std::vector<uchar>& values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

cv::Mat disc(double radius)
{
    const int r = std::max(1, int(std::lround(radius)));
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1));
}

// Skin patches continuing `person` (see kSkinTolerance): limbs.
cv::Mat skinContinuation(const cv::Mat& rgb, const cv::Mat& person, const std::vector<cv::Rect2d>& faces)
{
    cv::Mat ycrcb, soft;
    cv::GaussianBlur(rgb, soft, cv::Size(0, 0), 1.0);
    cv::cvtColor(soft, ycrcb, cv::COLOR_RGB2YCrCb);
    cv::Mat limbs = cv::Mat::zeros(rgb.size(), CV_8U);
    const cv::Rect whole(0, 0, rgb.cols, rgb.rows);
    cv::Mat touching;
    cv::dilate(person, touching, disc(2));
    for (const cv::Rect2d& f : faces) {
        // The face's own tone, from the middle of its box where the skin box holds it.
        cv::Mat middle = cv::Mat::zeros(rgb.size(), CV_8U), skinBox;
        cv::ellipse(middle, cv::Point(int(f.x + f.width / 2), int(f.y + f.height / 2)),
                    cv::Size(std::max(1, int(0.3 * f.width)), std::max(1, int(0.35 * f.height))), 0, 0, 360,
                    cv::Scalar(255), cv::FILLED);
        cv::inRange(ycrcb, cv::Scalar(40, 133, 77), cv::Scalar(255, 173, 127), skinBox);
        middle &= skinBox;
        std::vector<uchar> cr, cb;
        for (int y = 0; y < rgb.rows; ++y)
            for (int x = 0; x < rgb.cols; ++x)
                if (middle.at<uchar>(y, x)) {
                    const cv::Vec3b v = ycrcb.at<cv::Vec3b>(y, x);
                    cr.push_back(v[1]);
                    cb.push_back(v[2]);
                }
        if (cr.empty())
            continue;
        const int mcr = median(cr), mcb = median(cb);
        cv::Mat skin;
        cv::inRange(ycrcb, cv::Scalar(40, mcr - kSkinTolerance, mcb - kSkinTolerance),
                    cv::Scalar(255, mcr + kSkinTolerance, mcb + kSkinTolerance), skin);
        cv::morphologyEx(skin, skin, cv::MORPH_OPEN, disc(1));
        const double cx = f.x + f.width / 2;
        const cv::Rect reach =
            cv::Rect(cv::Rect2d(cx - kLimbReach * f.width, f.y - 0.9 * f.height, 2 * kLimbReach * f.width, rgb.rows)) & whole;
        cv::Mat within = cv::Mat::zeros(rgb.size(), CV_8U);
        within(reach).setTo(255);
        limbs |= patchesTouching(skin, touching, kLimbFaces * f.area()) & within;
    }
    return limbs;
}

// Marks the hair continuing the head above face `f` (see kHairTolerance) in `labels`.
void seedHair(const cv::Mat& lab, cv::Mat& labels, const cv::Rect2d& f)
{
    const cv::Rect whole(0, 0, lab.cols, lab.rows);
    const cv::Rect sample = cv::Rect(cv::Rect2d(f.x + 0.3 * f.width, f.y - 0.15 * f.height, 0.4 * f.width, 0.15 * f.height)) & whole;
    if (sample.area() < 4)
        return;
    std::vector<uchar> channel[3];
    for (int y = sample.y; y < sample.y + sample.height; ++y)
        for (int x = sample.x; x < sample.x + sample.width; ++x)
            for (int c = 0; c < 3; ++c)
                channel[c].push_back(lab.at<cv::Vec3b>(y, x)[c]);
    const cv::Scalar tone(median(channel[0]), median(channel[1]), median(channel[2]));
    cv::Mat difference;
    cv::absdiff(lab, tone, difference);
    std::vector<cv::Mat> d;
    cv::split(difference, d);
    cv::Mat distance = d[0] * 0.5 + d[1] + d[2];
    const cv::Rect head = cv::Rect(cv::Rect2d(f.x - 0.5 * f.width, f.y - 0.9 * f.height, 2 * f.width, 1.2 * f.height)) & whole;
    cv::Mat hair = distance < kHairTolerance, within = cv::Mat::zeros(lab.size(), CV_8U), touching = within.clone();
    within(head).setTo(255);
    touching(sample).setTo(255);
    hair = patchesTouching(hair & within, touching);
    cv::Mat oval = cv::Mat::zeros(lab.size(), CV_8U);
    cv::ellipse(oval, cv::Point(int(f.x + f.width / 2), int(f.y + 0.3 * f.height)),
                cv::Size(std::max(1, int(0.75 * f.width)), std::max(1, int(0.95 * f.height))), 0, 0, 360, cv::Scalar(255),
                cv::FILLED);
    labels(head).setTo(cv::GC_PR_BGD, labels(head) == cv::GC_BGD);
    labels.setTo(cv::GC_PR_FGD, hair & (labels != cv::GC_FGD));
    labels.setTo(cv::GC_FGD, hair & oval);
    cv::ellipse(labels, cv::Point(int(f.x + f.width / 2), int(f.y)),
                cv::Size(std::max(1, int(0.3 * f.width)), std::max(1, int(0.12 * f.height))), 0, 0, 360,
                cv::Scalar(cv::GC_FGD), cv::FILLED);
}

// The person grown from the first cut `person` (see kSkinTolerance … kHoleFaces).
cv::Mat grownFromFaces(const cv::Mat& rgb, const cv::Mat& picture, cv::Mat labels, cv::Mat person,
                       const std::vector<cv::Rect2d>& faces)
{
    double width = 0, area = 0;
    for (const cv::Rect2d& f : faces) {
        width = std::max(width, f.width);
        area = std::max(area, f.area());
    }
    const cv::Rect whole(0, 0, rgb.cols, rgb.rows);
    // Limbs and hair, then a cut over them in a reach widened around them.
    const cv::Mat limbs = skinContinuation(rgb, person, faces);
    cv::Mat bound = cv::Mat::zeros(rgb.size(), CV_8U), near;
    for (const cv::Rect2d& f : faces) {
        const double cx = f.x + f.width / 2;
        bound(cv::Rect(cv::Rect2d(cx - kLimbReach * f.width, f.y - 0.9 * f.height, 2 * kLimbReach * f.width, rgb.rows)) & whole)
            .setTo(255);
    }
    cv::dilate(limbs | person, near, disc(0.5 * width));
    labels.setTo(cv::GC_PR_BGD, near & bound & (labels == cv::GC_BGD));
    labels.setTo(cv::GC_PR_FGD, limbs & (labels != cv::GC_FGD));
    cv::Mat lab;
    cv::cvtColor(rgb, lab, cv::COLOR_RGB2Lab);
    for (const cv::Rect2d& f : faces)
        seedHair(lab, labels, f);
    const cv::Mat sure = labels == cv::GC_FGD;
    person = patchesTouching(cut(picture, labels, kGrabCutIterations), sure);
    // Clothing and the rest of a limb, along a band around the person.
    const cv::Mat band = disc(kGrowBand * width);
    for (int round = 0; round < kGrowRounds; ++round) {
        cv::Mat around;
        cv::dilate(person, around, band);
        cv::Mat grown(rgb.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
        grown.setTo(cv::GC_PR_BGD, around);
        grown.setTo(cv::GC_PR_FGD, person);
        grown.setTo(cv::GC_FGD, sure);
        const cv::Mat next = patchesTouching(cut(picture, grown, 2), sure);
        const int before = cv::countNonZero(person), after = cv::countNonZero(next);
        person = next;
        if (std::abs(after - before) < before / 100)
            break;
    }
    // Small holes.
    cv::Mat holes, stats, centroids;
    const int n = cv::connectedComponentsWithStats(~person, holes, stats, centroids, 4, CV_32S);
    for (int i = 1; i < n; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        const bool onBorder = box.x == 0 || box.y == 0 || box.br().x == rgb.cols || box.br().y == rgb.rows;
        if (!onBorder && stats.at<int>(i, cv::CC_STAT_AREA) < kHoleFaces * area)
            person.setTo(255, holes == i);
    }
    return person;
}

// The classical cut on the work copy `rgb`, seeded by `faces` and whole `figures` (work pixels).
cv::Mat classicalCut(const cv::Mat& rgb, const std::vector<cv::Rect2d>& faces, const std::vector<cv::Rect2d>& figures)
{
    const cv::Size size = rgb.size();
    const cv::Rect whole(0, 0, size.width, size.height);
    // Seeds: outside every person's reach background, inside it probable background; over a
    // whole figure its rectangle's inscribed ellipse probable person; around each face its head,
    // hair, neck, shoulders and torso (seedFromFace).
    cv::Mat labels(size, CV_8UC1, cv::Scalar(cv::GC_BGD));
    for (const cv::Rect2d& r : figures)
        labels(toWork(r, whole)).setTo(cv::GC_PR_BGD);
    for (const cv::Rect2d& f : faces)
        labels(reachOfFace(f, size)).setTo(cv::GC_PR_BGD);
    for (const cv::Rect2d& w : figures)
        cv::ellipse(labels, cv::Point(int(w.x + w.width / 2), int(w.y + w.height / 2)),
                    cv::Size(std::max(1, int(w.width / 2)), std::max(1, int(w.height / 2))), 0, 0, 360,
                    cv::Scalar(cv::GC_PR_FGD), cv::FILLED);
    for (const cv::Rect2d& f : faces)
        seedFromFace(labels, f);
    cv::Mat person;
    try {
        cv::Mat grain(size, CV_16SC3), grainy;
        cv::RNG(kSeed).fill(grain, cv::RNG::NORMAL, 0, kGrain);
        rgb.convertTo(grainy, CV_16SC3);
        grainy += grain;
        grainy.convertTo(grainy, CV_8UC3);
        cv::Mat first = labels.clone();
        person = cut(grainy, first, kGrabCutIterations);
        if (!faces.empty()) {
            // Whole figures without a face keep their first cut.
            cv::Mat within = cv::Mat::zeros(size, CV_8U);
            for (const cv::Rect2d& r : figures)
                within(toWork(r, whole)).setTo(255);
            person = grownFromFaces(rgb, grainy, labels, person, faces) | (person & within);
        }
    } catch (const cv::Exception&) {
        // One label everywhere (a rectangle over the whole photo): keep the seeds.
        person = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
    }
    return person;
}

// `p` (CV_32F) filtered with the grey `guide` (8-bit), edge-preserving (He, Sun and Tang's guided
// filter).
cv::Mat guided(const cv::Mat& guide, const cv::Mat& p, int radius, double epsilon)
{
    cv::Mat I;
    guide.convertTo(I, CV_32F, 1.0 / 255.0);
    const cv::Size window(2 * radius + 1, 2 * radius + 1);
    auto mean = [&](const cv::Mat& m) {
        cv::Mat out;
        cv::boxFilter(m, out, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
        return out;
    };
    const cv::Mat meanI = mean(I), meanP = mean(p);
    const cv::Mat varI = mean(I.mul(I)) - meanI.mul(meanI);
    const cv::Mat covIP = mean(I.mul(p)) - meanI.mul(meanP);
    const cv::Mat a = covIP / (varI + epsilon);
    const cv::Mat b = meanP - a.mul(meanI);
    return mean(a).mul(I) + mean(b);
}

// The trained model's person on the work copy, kept where it is joined to a person found: a face
// of `faces`, or the middle of a whole figure of `figures` (work pixels).
cv::Mat trainedCut(const detail::PersonNetwork& network, const cv::Mat& rgb, const std::vector<cv::Rect2d>& faces,
                   const std::vector<cv::Rect2d>& figures)
{
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    // The model is surest of people who fill its input: a person found by their face is looked
    // at again in a crop around their figure, and the surer answer kept (but see kFinerCrop).
    cv::Mat map = network.probability(rgb);
    const cv::Rect whole(0, 0, rgb.cols, rgb.rows);
    for (const cv::Rect2d& f : faces) {
        const cv::Rect crop = cv::Rect(cv::Rect2d(f.x + f.width / 2 - kCropFaces * f.width, f.y - 0.9 * f.height,
                                                  2 * kCropFaces * f.width, kCropHeightFaces * f.height)) &
                              whole;
        if (crop.width < 8 || crop.height < 8 || crop.area() > whole.area() * 9 / 10)
            continue;
        const cv::Mat seen = network.probability(rgb(crop));
        cv::Mat region = map(crop), clear;
        if (double(std::max(rgb.cols, rgb.rows)) / std::max(crop.width, crop.height) >= kFinerCrop) {
            cv::Mat depth; // work pixels from the coarse pass's border, inside its person
            cv::distanceTransform(region > kPersonProbability, depth, cv::DIST_L2, 3);
            clear = (seen < kSureBackground) & (depth <= kClearMarginFaces * f.width);
            const double from = std::clamp(f.y + kClearBelowFaces * f.height - crop.y, 0.0, double(crop.height));
            clear.rowRange(0, int(from)).setTo(0);
        }
        cv::max(region, seen, region);
        if (!clear.empty())
            seen.copyTo(region, clear);
    }
    const cv::Mat probability = guided(grey, map, kGuideRadius, kGuideEpsilon);
    const cv::Mat person = probability > kPersonProbability;
    cv::Mat people = cv::Mat::zeros(rgb.size(), CV_8U);
    for (const cv::Rect2d& f : faces)
        people(cv::Rect(f) & whole).setTo(255);
    for (const cv::Rect2d& r : figures)
        cv::ellipse(people, cv::Point(int(r.x + r.width / 2), int(r.y + r.height / 2)),
                    cv::Size(std::max(1, int(r.width / 4)), std::max(1, int(r.height / 4))), 0, 0, 360, cv::Scalar(255),
                    cv::FILLED);
    return patchesTouching(person, people);
}

} // namespace

QString PersonSegmenter::defaultModelPath() { return detail::PersonNetwork::defaultModelPath(); }

PersonSegmenter::PersonSegmenter(QString modelPath)
    : faces_(std::make_unique<FaceDetector>()), modelPath_(std::move(modelPath))
{
}

PersonSegmenter::~PersonSegmenter() = default;

std::shared_ptr<detail::PersonNetwork> PersonSegmenter::network()
{
    std::call_once(networkTried_, [this] {
        if (!modelPath_.isEmpty())
            network_ = detail::PersonNetwork::shared(modelPath_);
    });
    return network_;
}

PersonSegmenter::Method PersonSegmenter::method() { return network() ? Method::trained : Method::classical; }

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
    auto inWork = [&](const QRect& r) {
        return cv::Rect2d(r.x() * work.scale, r.y() * work.scale, r.width() * work.scale, r.height() * work.scale);
    };
    auto grownFromFace = [&](const QRect& r) {
        return std::any_of(rectangles.faces.begin(), rectangles.faces.end(),
                           [&](const QRect& f) { return r.contains(f.center()); });
    };
    std::vector<cv::Rect2d> faces, figures;
    for (const QRect& f : rectangles.faces)
        faces.push_back(inWork(f));
    for (const QRect& r : rectangles.people)
        if (!grownFromFace(r))
            figures.push_back(inWork(r));
    cv::Mat person;
    if (const auto trained = network())
        person = trainedCut(*trained, work.rgb, faces, figures);
    else
        person = classicalCut(work.rgb, faces, figures);
    // Feathered edges, then the image's size.
    cv::GaussianBlur(person, person, cv::Size(0, 0), 1.5);
    cv::Mat full(image.height(), image.width(), CV_8UC1, mask.bits(), size_t(mask.bytesPerLine()));
    cv::resize(person, full, full.size(), 0, 0, cv::INTER_LINEAR);
    return mask;
}

} // namespace kiplo::media::vision
