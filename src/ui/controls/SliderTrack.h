#pragma once
// What the plain sliders share: the track split at the thumb (one colour left of it, another
// right), the thumb's image (a white disc when the image is missing), and where a thumb held
// `grabOffset` points off its centre stands for a finger at x.

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace kiplo {

void paintSliderTrack(QPainter& p, const QRectF& track, double split, const QColor& left, const QColor& right,
                      double cornerRadius = 0);
void paintSliderThumb(QPainter& p, const QRectF& thumb, const QImage& image);
// The thumb's place (0 … 1) along a slider `width` wide for a thumb `thumbWidth` wide whose
// centre travels from thumbWidth / 2 to width − thumbWidth / 2.
double sliderRatioAt(double x, double grabOffset, double thumbWidth, double width);

} // namespace kiplo
