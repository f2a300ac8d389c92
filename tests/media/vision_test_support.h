#pragma once
// Generated pictures for the vision tests: a frontal cartoon face the Haar cascades find, a
// person (that face on a torso) on a plain background, a shaded head with hair and face-like
// textures (a flowered shirt, foliage, a crowd of small heads) that fool a single cascade; and
// the overlap of two masks and the share of a region a mask keeps.

#include <QFile>
#include <QImage>
#include <QRect>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <random>

namespace kiplo::testing {

// Draws a frontal cartoon face (hair, skin, brows, eyes with sockets and lids, nose, mouth) centred at `c` with face
// size `s` on a grey gradient, as BGR.
inline void drawFace(cv::Mat& img, cv::Point c, int s)
{
    const auto S = [s](double f) { return int(s * f); };
    cv::ellipse(img, cv::Point(c.x, c.y - S(0.15)), cv::Size(S(0.55), S(0.62)), 0, 0, 360, cv::Scalar(30, 35, 45),
                cv::FILLED, cv::LINE_AA);
    cv::ellipse(img, c, cv::Size(S(0.45), S(0.58)), 0, 0, 360, cv::Scalar(150, 180, 225), cv::FILLED, cv::LINE_AA);
    for (int side : {-1, 1}) {
        const cv::Point e(c.x + side * S(0.18), c.y - S(0.12));
        cv::ellipse(img, cv::Point(e.x, e.y - S(0.02)), cv::Size(S(0.14), S(0.08)), 0, 0, 360,
                    cv::Scalar(110, 135, 175), cv::FILLED, cv::LINE_AA); // eye socket
        cv::ellipse(img, cv::Point(e.x, e.y - S(0.08)), cv::Size(S(0.13), S(0.04)), 0, 180, 360,
                    cv::Scalar(40, 45, 60), s / 15 + 1, cv::LINE_AA); // brow
        cv::ellipse(img, e, cv::Size(S(0.09), S(0.04)), 0, 0, 360, cv::Scalar(235, 235, 235), cv::FILLED, cv::LINE_AA);
        cv::circle(img, e, S(0.035), cv::Scalar(40, 30, 25), cv::FILLED, cv::LINE_AA);
        cv::circle(img, e, S(0.015), cv::Scalar(5, 5, 5), cv::FILLED, cv::LINE_AA);
        cv::ellipse(img, e, cv::Size(S(0.095), S(0.045)), 0, 180, 360, cv::Scalar(30, 30, 40), s / 50 + 1,
                    cv::LINE_AA); // upper lid
    }
    cv::line(img, cv::Point(c.x, c.y - S(0.05)), cv::Point(c.x - S(0.04), c.y + S(0.15)), cv::Scalar(120, 150, 195),
             s / 30 + 1, cv::LINE_AA);
    cv::ellipse(img, cv::Point(c.x, c.y + S(0.32)), cv::Size(S(0.15), S(0.05)), 0, 0, 360, cv::Scalar(90, 90, 170),
                cv::FILLED, cv::LINE_AA);
}

inline cv::Mat background(int w, int h)
{
    cv::Mat img(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        img.row(y).setTo(cv::Scalar(120 + y * 60 / h, 130 + y * 40 / h, 140));
    return img;
}

inline QImage toQImage(const cv::Mat& bgr)
{
    cv::Mat blurred, rgb;
    cv::GaussianBlur(bgr, blurred, cv::Size(0, 0), 1.2);
    cv::cvtColor(blurred, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

// A person: the face on a neck and a torso, centred at x, on a plain gradient, as RGB.
inline QImage personScene(int w, int h)
{
    cv::Mat img = background(w, h);
    const int s = h / 4;
    const cv::Point face(w / 2, h / 3);
    cv::rectangle(img, cv::Point(face.x - s / 6, face.y + s / 2), cv::Point(face.x + s / 6, face.y + s * 3 / 4),
                  cv::Scalar(150, 180, 225), cv::FILLED); // neck
    cv::ellipse(img, cv::Point(face.x, h), cv::Size(s * 9 / 10, h - face.y - s * 7 / 10), 0, 180, 360,
                cv::Scalar(140, 60, 40), cv::FILLED, cv::LINE_AA); // shoulders and torso, dark blue
    drawFace(img, face, s);
    return toQImage(img);
}

// --- busy photos --------------------------------------------------------------------------------

// A head as a photograph shows it: hair behind and above, ears, neck, a face shaded towards its
// edge, brows, eyes in sockets, a nose with its shadow and a mouth. `c` is the face's centre,
// `a` half its height in pixels; BGR. Returns the face oval's bounding box (no hair, no ears).
inline cv::Rect drawShadedHead(cv::Mat& img, cv::Point2d c, double a, cv::Scalar skin = {160, 186, 225},
                               cv::Scalar hair = {30, 35, 45})
{
    const double b = a * 0.78;
    auto shade = [](cv::Scalar s, double f) {
        return cv::Scalar(std::min(255.0, s[0] * f), std::min(255.0, s[1] * f), std::min(255.0, s[2] * f));
    };
    constexpr int kBits = 4; // sub-pixel drawing
    auto at = [](double x, double y) { return cv::Point(int(std::lround(x * 16)), int(std::lround(y * 16))); };
    auto oval = [&](double x, double y, double rx, double ry, cv::Scalar colour) {
        cv::ellipse(img, at(x, y), cv::Size(std::max(1, int(rx * 16)), std::max(1, int(ry * 16))), 0, 0, 360, colour,
                    cv::FILLED, cv::LINE_AA, kBits);
    };
    auto stroke = [&](double x0, double y0, double x1, double y1, double width, cv::Scalar colour) {
        cv::line(img, at(x0, y0), at(x1, y1), colour, std::max(1, int(std::lround(width))), cv::LINE_AA, kBits);
    };
    const double x = c.x, y = c.y;
    oval(x, y - 0.12 * a, 1.12 * b, 1.05 * a, hair);
    cv::rectangle(img, cv::Point(int(x - 0.45 * b), int(y + 0.6 * a)), cv::Point(int(x + 0.45 * b), int(y + 1.35 * a)),
                  shade(skin, 0.8), cv::FILLED);
    for (int side : {-1, 1})
        oval(x + side * b, y + 0.02 * a, 0.14 * b, 0.2 * a, shade(skin, 0.85));
    oval(x, y, b, a, shade(skin, 0.82));
    oval(x, y + 0.02 * a, 0.9 * b, 0.92 * a, shade(skin, 0.92));
    oval(x, y + 0.04 * a, 0.72 * b, 0.76 * a, skin);
    oval(x, y - 0.8 * a, 0.98 * b, 0.34 * a, hair); // fringe
    for (int side : {-1, 1}) {
        stroke(x + side * 0.16 * b, y - 0.34 * a, x + side * 0.64 * b, y - 0.38 * a, 0.07 * a, hair);
        const double ex = x + side * 0.38 * b, ey = y - 0.16 * a;
        oval(ex, ey, 0.3 * b, 0.15 * a, shade(skin, 0.72));
        oval(ex, ey, 0.21 * b, 0.085 * a, cv::Scalar(228, 232, 235));
        oval(ex, ey, 0.085 * a, 0.08 * a, cv::Scalar(40, 50, 70));
        oval(ex, ey, 0.038 * a, 0.038 * a, cv::Scalar(10, 10, 10));
        stroke(ex - 0.22 * b, ey - 0.05 * a, ex + 0.22 * b, ey - 0.06 * a, 0.022 * a, cv::Scalar(30, 30, 40));
    }
    oval(x, y + 0.06 * a, 0.1 * b, 0.26 * a, shade(skin, 1.08));
    oval(x, y + 0.31 * a, 0.18 * b, 0.06 * a, shade(skin, 0.72));
    for (int side : {-1, 1})
        oval(x + side * 0.08 * b, y + 0.32 * a, 0.035 * a, 0.025 * a, shade(skin, 0.45));
    oval(x, y + 0.58 * a, 0.34 * b, 0.08 * a, cv::Scalar(75, 70, 170));
    stroke(x - 0.3 * b, y + 0.58 * a, x + 0.3 * b, y + 0.58 * a, 0.018 * a, cv::Scalar(35, 30, 90));
    return cv::Rect(int(x - b), int(y - a), int(2 * b), int(2 * a));
}

// Face-like textures filling `area` of `img`, drawn from `seed`; `unit` is the picture's height
// over 800, so one scene drawn at two sizes looks the same.
enum class Texture { flowers, foliage, crowd };

inline void drawTexture(cv::Mat& img, cv::Rect area, Texture kind, uint32_t seed, double unit)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return int(rng() % uint32_t(std::max(1, n))); };
    cv::Mat roi = img(area & cv::Rect(0, 0, img.cols, img.rows));
    const auto u = [unit](double v) { return std::max(1, int(std::lround(v * unit))); };
    const int W = roi.cols, H = roi.rows;
    switch (kind) {
    case Texture::flowers: { // a print of red and brown flowers with dark hearts on cream
        roi.setTo(cv::Scalar(180, 200, 230));
        const int n = int(double(W) * H / (600 * unit * unit));
        for (int i = 0; i < n; ++i) {
            const cv::Point p(pick(W), pick(H));
            const int s = u(5 + pick(14));
            cv::ellipse(roi, p, cv::Size(s, s * 2 / 3), pick(180), 0, 360,
                        cv::Scalar(pick(85), pick(85), 100 + pick(128)), cv::FILLED, cv::LINE_AA);
            cv::circle(roi, p, std::max(1, s / 4), cv::Scalar(20, 30, 40), cv::FILLED, cv::LINE_AA);
        }
        break;
    }
    case Texture::foliage: { // leaves of many greens over dark gaps
        roi.setTo(cv::Scalar(20, 40, 25));
        const int n = int(double(W) * H / (120 * unit * unit));
        for (int i = 0; i < n; ++i) {
            const int s = u(4 + pick(16)), g = 60 + pick(150);
            cv::ellipse(roi, cv::Point(pick(W), pick(H)), cv::Size(s, s / 2 + 1), pick(180), 0, 360,
                        cv::Scalar(g / 3, g, g / 2), cv::FILLED, cv::LINE_AA);
        }
        break;
    }
    case Texture::crowd: { // far-away people: coats, faces with hair caps and dot eyes
        roi.setTo(cv::Scalar(60, 60, 70));
        const int n = int(double(W) * H / (250 * unit * unit));
        for (int i = 0; i < n; ++i) {
            const cv::Point p(pick(W), pick(H));
            const int s = u(5 + pick(10));
            const cv::Scalar skin(100 + pick(80), 130 + pick(80), 170 + pick(80));
            cv::ellipse(roi, cv::Point(p.x, p.y + s), cv::Size(s * 3 / 2, s * 2), 0, 0, 360,
                        cv::Scalar(pick(200), pick(200), pick(200)), cv::FILLED, cv::LINE_AA);
            cv::ellipse(roi, p, cv::Size(s * 2 / 3, s), 0, 0, 360, skin, cv::FILLED, cv::LINE_AA);
            cv::ellipse(roi, cv::Point(p.x, p.y - s / 2), cv::Size(s * 2 / 3, s / 2), 0, 180, 360,
                        cv::Scalar(20, 25, 30), cv::FILLED, cv::LINE_AA);
            for (int side : {-1, 1})
                cv::circle(roi, cv::Point(p.x + side * s / 3, p.y), u(1), cv::Scalar(20, 20, 20), cv::FILLED);
        }
        break;
    }
    }
}

// A busy street portrait, w × h (3:2 landscape): foliage behind, a crowd on the right, and on the
// left one person in a flowered shirt, the face about a tenth of the picture's height. `seed`
// picks the textures; with the default one, at 1200 × 800 and 2400 × 1600, a single face cascade
// finds boxes in the textures larger than the real face.
struct BusyPhoto {
    QImage image;  // RGB
    QRect face;    // the real face's oval, pixels, top-left origin
};

inline BusyPhoto busyPhoto(int w, int h, uint32_t seed = 2)
{
    const double unit = h / 800.0;
    cv::Mat img(h, w, CV_8UC3);
    drawTexture(img, cv::Rect(0, 0, w, h), Texture::foliage, seed + 7, unit);
    drawTexture(img, cv::Rect(w / 2, int(h * 0.35), w - w / 2, h - int(h * 0.35)), Texture::crowd, seed + 11, unit);
    // The person: torso in the flowered shirt (drawn into a mask of its shape), then the head.
    const cv::Point2d c(w * 0.27, h * 0.3);
    const double a = h * 0.05;
    cv::Mat shirt = img.clone();
    drawTexture(shirt, cv::Rect(0, 0, w, h), Texture::flowers, seed + 5, unit);
    cv::Mat torso = cv::Mat::zeros(h, w, CV_8U);
    cv::ellipse(torso, cv::Point(int(c.x), h), cv::Size(int(a * 3.2), int(h - c.y - a * 1.1)), 0, 180, 360,
                cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    shirt.copyTo(img, torso);
    const cv::Rect face = drawShadedHead(img, c, a);
    return {toQImage(img), QRect(face.x, face.y, face.width, face.height)};
}

// A head-and-shoulders portrait, w × h (3:4 upright): dark hair standing well above the face, dark
// clothing on broad shoulders, before a light wall. `truth` is the person as drawn (255 on the
// person), `hair` the hair above the face's top, `face` the face's oval, all at w × h.
struct Portrait {
    QImage image; // RGB
    QImage truth, hair; // 8-bit grey masks
    QRect face;
};

inline Portrait portraitPhoto(int w, int h)
{
    const double unit = h / 800.0;
    cv::Mat img(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) // a wall, lighter at the top
        img.row(y).setTo(cv::Scalar(205 - 30.0 * y / h, 210 - 30.0 * y / h, 214 - 25.0 * y / h));
    cv::Mat truth = cv::Mat::zeros(h, w, CV_8U), hair = cv::Mat::zeros(h, w, CV_8U);
    const cv::Point2d c(w * 0.5, h * 0.36);
    const double a = h * 0.12, b = a * 0.78;
    const cv::Scalar hairColour(28, 32, 40), cloth(50, 38, 34);
    // Hair volume, then shoulders and torso, then the head over them.
    const cv::Point hairCentre(int(c.x), int(c.y - 0.45 * a));
    const cv::Size hairAxes(int(1.35 * b), int(1.1 * a));
    cv::ellipse(img, hairCentre, hairAxes, 0, 0, 360, hairColour, cv::FILLED, cv::LINE_AA);
    cv::ellipse(truth, hairCentre, hairAxes, 0, 0, 360, cv::Scalar(255), cv::FILLED);
    const cv::Point torsoCentre(int(c.x), int(h + 0.2 * a));
    const cv::Size torsoAxes(int(w * 0.44), int(h + 0.2 * a - (c.y + 1.25 * a)));
    cv::ellipse(img, torsoCentre, torsoAxes, 0, 180, 360, cloth, cv::FILLED, cv::LINE_AA);
    cv::ellipse(truth, torsoCentre, torsoAxes, 0, 180, 360, cv::Scalar(255), cv::FILLED);
    cv::ellipse(img, torsoCentre, cv::Size(int(w * 0.06), torsoAxes.height), 0, 180, 360, cv::Scalar(70, 58, 52),
                std::max(1, int(2 * unit)), cv::LINE_AA); // a seam down the middle
    const cv::Rect face = drawShadedHead(img, c, a, {150, 176, 220}, hairColour);
    cv::ellipse(truth, cv::Point(int(c.x), int(c.y)), cv::Size(int(1.14 * b), int(a)), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    cv::rectangle(truth, cv::Point(int(c.x - 0.45 * b), int(c.y + 0.6 * a)), cv::Point(int(c.x + 0.45 * b), int(c.y + 1.35 * a)),
                  cv::Scalar(255), cv::FILLED);
    // The hair above the face's top.
    cv::ellipse(hair, hairCentre, hairAxes, 0, 0, 360, cv::Scalar(255), cv::FILLED);
    hair.rowRange(std::max(0, face.y), h).setTo(0);
    auto grey = [](const cv::Mat& m) {
        return QImage(m.data, m.cols, m.rows, int(m.step), QImage::Format_Grayscale8).copy();
    };
    cv::GaussianBlur(img, img, cv::Size(0, 0), 2 * unit); // the same softness at every size
    return {toQImage(img), grey(truth), grey(hair), QRect(face.x, face.y, face.width, face.height)};
}

// --- masks --------------------------------------------------------------------------------------

// Intersection over union of the halves above 127 of two 8-bit grey masks of one size.
inline double overlap(const QImage& a, const QImage& b)
{
    long both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool p = a.constScanLine(y)[x] > 127, q = b.constScanLine(y)[x] > 127;
            both += p && q;
            either += p || q;
        }
    return either ? double(both) / double(either) : 1.0;
}

// The share of `region`'s pixels (an 8-bit grey mask of the same size) that `mask` holds.
inline double kept(const QImage& mask, const QImage& region)
{
    long inside = 0, held = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (region.constScanLine(y)[x] > 127) {
                ++inside;
                held += mask.constScanLine(y)[x] > 127;
            }
    return inside ? double(held) / double(inside) : 1.0;
}

// A copy of the file `from` at `to` with one byte in its middle changed (an altered model).
inline bool alteredCopy(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    QFile f(to);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(f.size() / 2))
        return false;
    const char byte = f.peek(1).at(0);
    return f.write(QByteArray(1, char(byte ^ 0x01))) == 1;
}

} // namespace kiplo::testing
