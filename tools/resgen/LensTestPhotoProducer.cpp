// The camera simulator's ten test photos (src/resources/LensTestImageNames.h). The default photo
// and the portrait are frames of the synthetic camera's scenes (the portrait's face is the one
// the face finder is tested on); the others are drawn here, each showing what its lens changes:
// point lights for the star cross, a low sun for bloom, straight lines for the distortions, a
// town seen from above for tilt-shift, an even bright field for the vignette. Drawn with
// OpenCV's single-threaded primitives from a seed per file, then given a fine film grain.

#include "ImageWriters.h"
#include "Producers.h"
#include "media/capture/SyntheticCamera.h"
#include "resources/LensTestImageNames.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace kiplo::resgen {

namespace {

// Part of the fingerprint: raise it when a scene changes.
constexpr const char* kLensTestPhotoVersion = "lens-test-photos-1";
constexpr int W = kiplo::resources::kLensTestImageWidth;
constexpr int H = kiplo::resources::kLensTestImageHeight;

// OpenCV keeps channels as blue, green, red. Scenes name colours in the usual order through this,
// and toImage() swaps the channels at the end.
cv::Scalar rgb(int r, int g, int b) { return cv::Scalar(b, g, r); }

cv::Scalar mix(cv::Scalar a, cv::Scalar b, double t)
{
    return a * (1 - t) + b * t;
}

// Rows from `top` (colour a) to `bottom` (colour b), eased by `power`.
void verticalGradient(cv::Mat& img, int top, int bottom, cv::Scalar a, cv::Scalar b, double power = 1)
{
    // Limits the range to the picture, so a band wholly outside it paints nothing.
    top = std::clamp(top, 0, img.rows);
    bottom = std::clamp(bottom, top, img.rows);
    for (int y = top; y < bottom; ++y) {
        // The first row is exactly a and the last exactly b: five rows get t = 0, 0.25, 0.5, 0.75
        // and 1, and a power of 2 turns 0.25 into 0.0625. The max() avoids dividing by zero for a
        // single row, which gets colour a.
        const double t = std::pow(double(y - top) / std::max(1, bottom - top - 1), power);
        img.row(y).setTo(mix(a, b, t));
    }
}

// A soft round light: a wide dim halo, then a bright core.
void light(cv::Mat& img, cv::Point c, int r, cv::Scalar colour, double halo = 3)
{
    // The halo is blurred on a black picture of its own, so the scene itself stays sharp. That is
    // a full-frame blur for every light, which dominates the cost of scenes with many of them.
    cv::Mat glow = cv::Mat::zeros(img.size(), CV_8UC3);
    cv::circle(glow, c, int(r * halo), colour * 0.35, cv::FILLED, cv::LINE_AA);
    const int k = std::max(3, int(r * halo) | 1);
    // GaussianBlur needs an odd kernel size, which k * 2 + 1 is: radius 5 with halo 4 gives k = 21
    // and a kernel of 43. A sigma of 0 lets OpenCV derive it from that size.
    cv::GaussianBlur(glow, glow, cv::Size(k * 2 + 1, k * 2 + 1), 0);
    // The addition saturates at 255, so overlapping halos build up to full brightness without
    // wrapping round.
    cv::add(img, glow, img);
    cv::circle(img, c, r, colour, cv::FILLED, cv::LINE_AA);
    cv::circle(img, c, std::max(1, r / 2), rgb(255, 255, 255), cv::FILLED, cv::LINE_AA);
}

void poly(cv::Mat& img, std::vector<cv::Point> points, cv::Scalar colour)
{
    cv::fillPoly(img, std::vector<std::vector<cv::Point>>{std::move(points)}, colour, cv::LINE_AA);
}

// A fine luminance grain and a light blur, so the drawings read as photographs.
void finish(cv::Mat& img, uint64_t seed, double grain = 5)
{
    // Blurring comes before the noise; the other way round it would smooth the grain away. The
    // empty size lets OpenCV choose the kernel from the sigma.
    cv::GaussianBlur(img, img, cv::Size(0, 0), 0.8);
    // Signed 16-bit values, because the noise is centred on zero and about half of it is negative.
    cv::Mat noise(img.size(), CV_16SC1);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, grain);
    cv::Mat noise3;
    // The same noise goes into all three channels, so the grain changes brightness and adds no
    // coloured specks.
    cv::merge(std::vector<cv::Mat>{noise, noise, noise}, noise3);
    cv::Mat wide;
    img.convertTo(wide, CV_16SC3);
    wide += noise3;
    // The sum may leave 0..255 in the wide format and is clamped only here: 250 + 12 becomes 262
    // and then 255.
    wide.convertTo(img, CV_8UC3);
}

void nightLights(cv::Mat& img, cv::RNG& rng)
{
    verticalGradient(img, 0, H, rgb(8, 10, 28), rgb(30, 22, 40), 1.5);
    // Skyline of dark towers with lit windows.
    int x = 0;
    while (x < W) {
        const int w = rng.uniform(70, 170), h = rng.uniform(H / 4, H * 2 / 3);
        cv::rectangle(img, cv::Rect(x, H - h, w, h), rgb(14, 14, 20), cv::FILLED);
        // Windows start 20 below the roof and stop short of the bottom 40 rows. About 28 percent
        // of them are lit; the rest stay the tower's own colour.
        for (int wy = H - h + 20; wy < H - 40; wy += 26)
            for (int wx = x + 10; wx < x + w - 12; wx += 20)
                if (rng.uniform(0.0, 1.0) < 0.28)
                    cv::rectangle(img, cv::Rect(wx, wy, 8, 11), rgb(120 + rng.uniform(0, 80), 100, 50), cv::FILLED);
        x += w + rng.uniform(4, 20);
    }
    // Street lamps and car lights along the bottom, stars of the city above.
    for (int i = 0; i < 14; ++i)
        light(img, {40 + i * 92 + rng.uniform(-12, 12), H - 120 - rng.uniform(0, 30)}, 5, rgb(255, 210, 140), 4);
    for (int i = 0; i < 22; ++i)
        light(img, {rng.uniform(0, W), H - rng.uniform(20, 60)}, 3,
              i % 2 ? rgb(255, 60, 50) : rgb(255, 250, 230), 3);
    for (int i = 0; i < 60; ++i)
        light(img, {rng.uniform(0, W), rng.uniform(H / 3, H - 150)}, rng.uniform(2, 4),
              rgb(255, 220 + rng.uniform(0, 35), 170 + rng.uniform(0, 80)), 3);
    // Plain dots without a halo, kept to the top quarter, so they stay fainter than the city's
    // lights.
    for (int i = 0; i < 40; ++i)
        cv::circle(img, {rng.uniform(0, W), rng.uniform(0, H / 4)}, 1, rgb(200, 200, 230), cv::FILLED, cv::LINE_AA);
}

void backlit(cv::Mat& img, cv::RNG& rng)
{
    verticalGradient(img, 0, H * 3 / 5, rgb(120, 165, 215), rgb(250, 225, 180), 0.8);
    verticalGradient(img, H * 3 / 5, H, rgb(90, 110, 60), rgb(40, 55, 30));
    // The sun comes before the trees and the figure, so their dark shapes cover its halo.
    light(img, {W * 2 / 3, H / 2}, 70, rgb(255, 250, 235), 3);
    // Trees against the light, a figure, and glints on the grass.
    for (int i = 0; i < 7; ++i) {
        const int cx = 60 + i * 190 + rng.uniform(-30, 30);
        cv::rectangle(img, cv::Rect(cx - 8, H / 2 - 40, 16, H / 5), rgb(35, 30, 25), cv::FILLED);
        cv::ellipse(img, {cx, H / 2 - 80}, {70 + rng.uniform(0, 30), 110}, 0, 0, 360, rgb(30, 45, 25), cv::FILLED,
                    cv::LINE_AA);
    }
    // The body's top is at H - 320 and the head reaches down to H - 295, so the two overlap and
    // read as one figure. The body runs 20 rows past the bottom and is clipped there.
    cv::ellipse(img, {W * 2 / 5, H - 150}, {60, 170}, 0, 0, 360, rgb(30, 25, 25), cv::FILLED, cv::LINE_AA);
    cv::circle(img, {W * 2 / 5, H - 340}, 45, rgb(35, 28, 25), cv::FILLED, cv::LINE_AA);
    for (int i = 0; i < 30; ++i)
        light(img, {rng.uniform(0, W), rng.uniform(H * 3 / 5 + 20, H)}, rng.uniform(3, 7), rgb(255, 245, 210), 4);
}

void busyCentre(cv::Mat& img, cv::RNG& rng)
{
    verticalGradient(img, 0, H, rgb(60, 90, 50), rgb(30, 50, 30));
    // Leaves and blossoms everywhere.
    for (int i = 0; i < 1500; ++i) {
        const cv::Point c(rng.uniform(0, W), rng.uniform(0, H));
        const int a = rng.uniform(8, 28), b = rng.uniform(4, 12);
        const double angle = rng.uniform(0.0, 180.0);
        // The test for 7 comes first, so leaf 77 is yellow, not pink. Of the 1500, 215 are yellow,
        // 117 pink and the rest shades of green.
        const cv::Scalar colour = i % 7 == 0 ? rgb(230, 200 + rng.uniform(0, 50), 80)
                                  : i % 11 == 0 ? rgb(220, 110, 150)
                                                : rgb(40 + rng.uniform(0, 60), 90 + rng.uniform(0, 90), 30 + rng.uniform(0, 40));
        cv::ellipse(img, c, {a, b}, angle, 0, 360, colour, cv::FILLED, cv::LINE_AA);
    }
    // The subject: a large flower in the middle.
    const cv::Point c(W / 2, H / 2);
    // An ellipse looks the same after half a turn, so twelve steps of 15 degrees fill the whole
    // circle with 24 petal tips.
    for (int i = 0; i < 12; ++i)
        cv::ellipse(img, c, {150, 48}, i * 15.0, 0, 360, rgb(245, 235 - i * 3, 240), cv::FILLED, cv::LINE_AA);
    cv::circle(img, c, 60, rgb(240, 190, 40), cv::FILLED, cv::LINE_AA);
    for (int i = 0; i < 80; ++i) {
        // Turning by about 137.5 degrees while the radius grows with the square root of i spreads
        // the dots evenly. The last lies about 50 from the centre, inside the disc of 60.
        const double a = i * 2.39996, r = 4 * std::sqrt(double(i));
        cv::circle(img, {c.x + int(r * std::cos(a) * 1.4), c.y + int(r * std::sin(a) * 1.4)}, 3, rgb(170, 110, 20),
                   cv::FILLED, cv::LINE_AA);
    }
}

void facade(cv::Mat& img, cv::RNG& rng)
{
    verticalGradient(img, 0, H, rgb(150, 185, 225), rgb(210, 225, 240));
    // A frontal building: regular floors and windows, straight lines to the edges.
    cv::rectangle(img, cv::Rect(0, 90, W, H - 90), rgb(200, 190, 175), cv::FILLED);
    for (int y = 90; y < H; y += 110)
        cv::line(img, {0, y}, {W, y}, rgb(120, 110, 100), 6, cv::LINE_AA);
    // Windows begin 30 below a floor line and are 70 tall, which leaves 10 before the next line,
    // 110 further down.
    for (int y = 120; y < H - 40; y += 110)
        for (int x = 30; x < W - 60; x += 105) {
            cv::rectangle(img, cv::Rect(x, y, 70, 70), rgb(70, 90, 120), cv::FILLED);
            cv::rectangle(img, cv::Rect(x, y, 70, 70), rgb(245, 245, 240), 4, cv::LINE_AA);
            cv::line(img, {x + 35, y}, {x + 35, y + 70}, rgb(245, 245, 240), 3, cv::LINE_AA);
            if (rng.uniform(0.0, 1.0) < 0.3)
                cv::rectangle(img, cv::Rect(x + 4, y + 4, 28, 62), rgb(230, 200, 130), cv::FILLED);
        }
    // 315 is three window steps of 105, so the pillars fall in the gaps between windows: 315 to
    // 329 lies between one ending at 310 and one starting at 345.
    for (int x = 0; x < W; x += 315)
        cv::rectangle(img, cv::Rect(x, 90, 14, H - 90), rgb(150, 140, 128), cv::FILLED);
}

void warmEvening(cv::Mat& img, cv::RNG& rng)
{
    verticalGradient(img, 0, H / 2, rgb(70, 40, 60), rgb(250, 150, 60), 1.3);
    verticalGradient(img, H / 2, H, rgb(120, 60, 30), rgb(20, 12, 10));
    light(img, {W / 2 - 120, H / 2 - 10}, 55, rgb(255, 220, 150), 3);
    // Reflections on the water and dark shores.
    for (int i = 0; i < 40; ++i) {
        // The streaks narrow with distance below the horizon. The last has a half width of 42,
        // give or take 20, so it stays positive. Their centre at W / 2 - 120 is the sun's and must
        // move with it.
        const int y = H / 2 + 20 + i * 9, half = 120 - i * 2 + rng.uniform(-20, 20);
        cv::line(img, {W / 2 - 120 - half, y}, {W / 2 - 120 + half, y}, rgb(255, 200 - i * 2, 120), 2, cv::LINE_AA);
    }
    // The shores are painted after the reflections and cover the ends that would run over land.
    poly(img, {{0, H / 2}, {260, H / 2 - 60}, {420, H / 2 - 20}, {520, H / 2}, {520, H}, {0, H}}, rgb(18, 10, 8));
    poly(img, {{W, H / 2 - 5}, {W - 300, H / 2 - 90}, {W - 520, H / 2}, {W - 520, H}, {W, H}}, rgb(15, 9, 8));
    for (int i = 0; i < 6; ++i)
        light(img, {W - 480 + i * 80, H / 2 + 30 + rng.uniform(-10, 10)}, 6, rgb(255, 190, 110), 4);
}

void corridor(cv::Mat& img, cv::RNG& rng)
{
    // The four triangles below share this point and together cover the whole picture. The scene
    // uses no random numbers; it takes `rng` only to fit the signature that drawn() calls.
    const cv::Point v(W / 2, H / 2);
    img.setTo(rgb(120, 120, 125));
    // Floor, ceiling and walls meeting at the vanishing point, with lines to every edge.
    poly(img, {{0, H}, {W, H}, v}, rgb(150, 130, 110));
    poly(img, {{0, 0}, {W, 0}, v}, rgb(225, 225, 220));
    poly(img, {{0, 0}, {0, H}, v}, rgb(170, 175, 185));
    poly(img, {{W, 0}, {W, H}, v}, rgb(160, 165, 178));
    for (int i = -12; i <= 12; ++i) {
        cv::line(img, v, {W / 2 + i * 160, H}, rgb(90, 75, 60), 3, cv::LINE_AA);
        cv::line(img, v, {W / 2 + i * 160, 0}, rgb(190, 190, 185), 2, cv::LINE_AA);
    }
    for (int k = 1; k < 12; ++k) {
        // Each frame is 0.72 times the size of the one before, so they crowd together towards the
        // vanishing point. Every second one carries a ceiling light that shrinks with it, down to
        // a radius of 2.
        const double t = std::pow(0.72, k);
        const int dx = int(W / 2 * t), dy = int(H / 2 * t);
        cv::rectangle(img, cv::Rect(v.x - dx, v.y - dy, 2 * dx, 2 * dy), rgb(60, 60, 70), 3, cv::LINE_AA);
        if (k % 2)
            light(img, {v.x, v.y - dy + 6}, std::max(2, 14 * dx / (W / 2)), rgb(255, 250, 235), 2);
    }
    // Drawn last, so that it hides the knot where all the lines meet.
    cv::rectangle(img, cv::Rect(v.x - 30, v.y - 40, 60, 80), rgb(250, 240, 210), cv::FILLED);
    (void)rng;
}

void townFromAbove(cv::Mat& img, cv::RNG& rng)
{
    img.setTo(rgb(95, 120, 70));
    verticalGradient(img, 0, H / 6, rgb(170, 190, 210), rgb(120, 140, 110));
    // Blocks of houses seen from above at an angle, streets between them, cars and trees.
    for (int by = H / 6 + 10; by < H; by += 150) {
        // Runs from a little over 0.7 at the top to just under 1.2 at the bottom, and every
        // measure within a block is multiplied by it.
        const double s = 0.7 + 0.5 * double(by) / H; // nearer blocks are larger
        for (int bx = -40; bx < W; bx += int(230 * s)) {
            for (int h = 0; h < 4; ++h) {
                // Four houses in two columns and two rows: h % 2 picks the column, h / 2 the row.
                // Roof and wall take 40 + 12 of the 55 between rows, so a house does not touch the
                // one below.
                const int hx = bx + int((20 + (h % 2) * 90) * s), hy = by + int((15 + (h / 2) * 55) * s);
                const int hw = int(70 * s), hh = int(40 * s);
                const cv::Scalar roof = h % 3 == 0   ? rgb(180, 70, 50)
                                        : h % 3 == 1 ? rgb(90, 90, 100)
                                                     : rgb(200, 150, 90);
                cv::rectangle(img, cv::Rect(hx, hy + hh, hw, int(12 * s)), rgb(225, 220, 205), cv::FILLED);
                cv::rectangle(img, cv::Rect(hx, hy, hw, hh), roof, cv::FILLED);
                cv::line(img, {hx, hy + hh / 2}, {hx + hw, hy + hh / 2}, roof * 0.7, 2, cv::LINE_AA);
            }
            cv::circle(img, {bx + int(200 * s), by + int(40 * s)}, int(16 * s), rgb(40, 80, 40), cv::FILLED, cv::LINE_AA);
        }
        const int street = by + int(130 * s);
        cv::rectangle(img, cv::Rect(0, street, W, int(20 * s)), rgb(70, 70, 75), cv::FILLED);
        for (int c = 0; c < 6; ++c)
            cv::rectangle(img, cv::Rect(rng.uniform(0, W), street + int(4 * s), int(22 * s), int(11 * s)),
                          rgb(rng.uniform(60, 250), rng.uniform(40, 200), rng.uniform(40, 220)), cv::FILLED);
    }
}

void brightField(cv::Mat& img, cv::RNG& rng)
{
    verticalGradient(img, 0, H * 2 / 3, rgb(215, 230, 245), rgb(240, 244, 248));
    verticalGradient(img, H * 2 / 3, H, rgb(245, 245, 243), rgb(235, 236, 238));
    cv::line(img, {0, H * 2 / 3}, {W, H * 2 / 3}, rgb(200, 205, 212), 2, cv::LINE_AA);
    // A small dark post in the snow, a few drifts.
    cv::rectangle(img, cv::Rect(W / 2 - 6, H * 2 / 3 - 70, 12, 110), rgb(60, 55, 50), cv::FILLED);
    for (int i = 0; i < 8; ++i)
        cv::ellipse(img, {rng.uniform(0, W), H * 2 / 3 + rng.uniform(40, H / 3)}, {rng.uniform(80, 200), 10}, 0, 0,
                    360, rgb(225, 228, 235), cv::FILLED, cv::LINE_AA);
}

QImage toImage(const cv::Mat& bgr)
{
    cv::Mat rgbImage;
    cv::cvtColor(bgr, rgbImage, cv::COLOR_BGR2RGB);
    // This QImage only borrows the matrix's memory, which is released on return, so copy() is
    // needed to give the result its own pixels. The step is passed because QImage would otherwise
    // assume rows padded to four bytes.
    return QImage(rgbImage.data, rgbImage.cols, rgbImage.rows, int(rgbImage.step), QImage::Format_RGB888).copy();
}

// A frame of the synthetic camera's scene at the photo's size.
QImage cameraScene(media::DevicePosition position)
{
    const gpu::PixelBuffer frame = media::SyntheticCamera::renderScene({W, H}, position, 1.3);
    // Checked before the pixels are touched, since the matrix below relies on four bytes per
    // pixel.
    if (frame.isNull() || frame.format() != gpu::PixelFormat::BGRA8)
        throw std::runtime_error("the test scene could not be rendered");
    // Wraps the frame's memory without copying, so `frame` has to live until the conversion is
    // done. The const_cast is there because cv::Mat takes a non-const pointer; the pixels are only
    // read.
    cv::Mat bgra(frame.height(), frame.width(), CV_8UC4, const_cast<uint8_t*>(frame.row(0)), frame.stride());
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return toImage(bgr);
}

QImage drawn(void (*scene)(cv::Mat&, cv::RNG&), uint64_t seed)
{
    cv::Mat img(H, W, CV_8UC3, cv::Scalar::all(0));
    cv::RNG rng(seed);
    scene(img, rng);
    // The grain gets a different seed from the scene, so the two do not draw on the same random
    // sequence.
    finish(img, seed ^ 0x9e3779b97f4a7c15ULL);
    return toImage(img);
}

// The index is the position in kLensTestImageNames, so reordering that list puts pictures under
// other names. Cases 0 and 2 ignore the seed and get no added grain; the last name and any beyond
// it fall to the bright field.
QImage photo(size_t index, uint64_t seed)
{
    switch (index) {
    case 0: return cameraScene(media::DevicePosition::back);
    case 1: return drawn(nightLights, seed);
    case 2: return cameraScene(media::DevicePosition::front);
    case 3: return drawn(backlit, seed);
    case 4: return drawn(busyCentre, seed);
    case 5: return drawn(facade, seed);
    case 6: return drawn(warmEvening, seed);
    case 7: return drawn(corridor, seed);
    case 8: return drawn(townFromAbove, seed);
    default: return drawn(brightField, seed);
    }
}

class LensTestPhotoProducer : public Producer {
public:
    std::string_view name() const override { return "lens-test-photos"; }
    std::vector<Job> jobs(const GenContext&) const override
    {
        std::vector<Job> list;
        const auto& names = kiplo::resources::kLensTestImageNames;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string file(names[i]);
            // The seed comes from the file's name, not its index, so the photos differ from one
            // another and a rename can change the drawing.
            const uint64_t seed = seedFor(file, 0x1e75);
            list.push_back({file,
                            [i, seed](const std::filesystem::path& dest) {
                                writeJpeg(photo(i, seed), dest, 90, ChromaSampling::s420);
                            },
                            std::string(kLensTestPhotoVersion) + ":" + file});
        }
        return list;
    }
};

} // namespace

std::unique_ptr<Producer> makeLensTestPhotoProducer() { return std::make_unique<LensTestPhotoProducer>(); }

} // namespace kiplo::resgen
