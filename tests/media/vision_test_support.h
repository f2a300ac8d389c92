#pragma once
// Generated pictures for the vision tests: a frontal cartoon face the Haar cascades find, a
// person (that face on a torso) on a plain background.

#include <QImage>
#include <opencv2/imgproc.hpp>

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

} // namespace kiplo::testing
