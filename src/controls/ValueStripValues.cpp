/*
 * Builds a strip's rows by repeated float addition, finds and words them, and places the strip,
 * its label and its bookmarks. stripRowOf compares exactly, so it finds values taken from the
 * rows, not merely close ones.
 */
#include "controls/ValueStripValues.h"

#include "platform/Log.h"

#include <algorithm>
#include <cmath>

namespace kiplo::controls {

std::vector<float> stripValues(float minimum, float maximum, float step)
{
    std::vector<float> values;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(step) || !(step > 0))
        return values;
    for (float x = minimum; x <= maximum;) {
        values.push_back(x);
        const float next = x + step;
        // From 16777216 a step of 1 rounds back to the same float and would loop forever; the rows
        // gathered so far are dropped too.
        if (!(next > x) || values.size() > kMaximumStripRows) // the step is lost in x: no end
            return {};
        // Rounding adds up: 0 to 1 by 0.1 stops near 0.9, because ten additions give 1.0000001.
        x = next;
    }
    return values;
}

std::string stripValueText(float value)
{
    return toText(value);
}

int stripRowOf(const std::vector<float>& values, float value)
{
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : int(it - values.begin());
}

std::string stripValuesText(const std::vector<float>& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + toText(values[i]);
    return text + "]";
}

QRectF stripPickerFrame(double width, double height)
{
    return QRectF(0, height - kStripHeight, width, kStripHeight);
}

QRectF stripValueLabel(double width, double height)
{
    const QPointF c = stripPickerFrame(width, height).center();
    // In a 200 × 100 strip the band's centre is (100, 70), so the label starts at (85, 60).
    return QRectF(c.x() - 15, c.y() - 10, 30, 20);
}

QRectF bookmarkWrapper(double width, int n)
{
    if (n <= 0)
        return {};
    // The gaps lie only between buttons: three take 3 × 30 + 2 × 10 = 110.
    const double w = n * kBookmarkSize + (n - 1) * (kBookmarkPitch - kBookmarkSize);
    return QRectF(width / 2 - w / 2, 0, w, kBookmarkSize);
}

std::vector<std::pair<std::string, float>> bookmarksByValue(const std::map<std::string, float>& bookmarks)
{
    std::vector<std::pair<std::string, float>> sorted(bookmarks.begin(), bookmarks.end());
    // The map hands over its labels in text order, and only a stable sort keeps that order among
    // equal values.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return sorted;
}

std::string frameText(const QRectF& frame)
{
    return "(" + toText(frame.x()) + ", " + toText(frame.y()) + ", " + toText(frame.width()) + ", "
           + toText(frame.height()) + ")";
}

} // namespace kiplo::controls
