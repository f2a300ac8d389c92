#pragma once
// Real photographs for the face detector and the person masks, in two sets kept apart:
// - the tuning set (tests/media/fixtures/photos): the photos the detectors' thresholds and the
//   segmenter's constants were set from;
// - the check set (tests/media/fixtures/check): photos none of them was tuned on, with faces,
//   people, hair and things beside people drawn by hand (truth.txt).
// Each folder's README names every photo's source and licence. Read by the tests, by
// `kiplo-lab faces` and by `kiplo-lab segmentation --check`, so all report the same measures.

#include "vision_test_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <vector>

namespace kiplo::testing {

// Check photos with no face: fruit, animals, buildings, a painting, boards, a drawing.
inline const char* const kFacelessCheckPhotos[] = {
    "apple.jpg",  "baboon.jpg", "board.jpg",   "butterfly.jpg",    "chessboard.jpg", "fish.jpg",
    "flower.jpg", "fruits.jpg", "orange.jpg",  "palace.jpg",       "robin.jpg",      "rocket.jpg",
    "squirrel.jpg", "starry_night.jpg", "temple.jpg", "tree.jpg",
};
// Check photos with faces and people (their regions in truth.txt).
inline const char* const kPeopleCheckPhotos[] = {"basketball1.jpg", "basketball2.jpg", "cameraman.jpg"};
// Widths the photos are brought to: a camera preview to a 12-megapixel photo.
inline const int kCheckWidths[] = {360, 720, 1440, 2880, 4032};

// One hand-drawn region: its kind ("face", "person", "hair", "other", "ignore" in the check set;
// "person" and "other" in the tuning set), its name and its outline in the photo's own pixels.
struct MarkedRegion {
    QString kind;
    QString name;
    QPolygon shape;
};
using MarkedPhotos = std::map<QString, std::vector<MarkedRegion>>;

// Lines "photo kind name x,y x,y …" ('#' starts a comment); two points are a rectangle's corners.
inline MarkedPhotos readMarkedRegions(const QString& path)
{
    MarkedPhotos out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (parts.size() < 5)
            continue;
        MarkedRegion r{parts[1], parts[2], {}};
        for (qsizetype i = 3; i < parts.size(); ++i) {
            const QStringList xy = parts[i].split(',');
            r.shape << QPoint(xy.value(0).toInt(), xy.value(1).toInt());
        }
        if (r.shape.size() == 2)
            r.shape = QPolygon(QRect(r.shape[0], r.shape[1]));
        out[parts[0]].push_back(r);
    }
    return out;
}

inline std::vector<MarkedRegion> regionsOfKind(const std::vector<MarkedRegion>& regions, const QString& kind)
{
    std::vector<MarkedRegion> out;
    for (const MarkedRegion& r : regions)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

// The photo at `width` pixels wide, keeping its proportions, as 32-bit RGB.
inline QImage atWidth(const QImage& image, int width)
{
    return image.scaledToWidth(width, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

// The shapes filled white on black, 8-bit grey, at `size` (drawn in pixels of a photo `drawnAt`).
inline QImage regionMask(QSize size, const std::vector<QPolygon>& shapes, QSize drawnAt)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(double(size.width()) / drawnAt.width(), double(size.height()) / drawnAt.height());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const QPolygon& s : shapes)
        p.drawPolygon(s);
    return mask;
}

// Measures of a person mask (8-bit grey, any size) against a check photo's regions.
struct MaskMeasures {
    double iou = 0;       // with the main person, outside the ignored regions
    double hairKept = 1;  // share of the hair regions the mask holds
    double otherTaken = 0; // the largest share of any "other" region the mask holds
    QString worstOther;
};

inline MaskMeasures measureMask(const QImage& mask, const std::vector<MarkedRegion>& regions, QSize drawnAt)
{
    auto shapes = [&](const QString& kind) {
        std::vector<QPolygon> out;
        for (const MarkedRegion& r : regionsOfKind(regions, kind))
            out.push_back(r.shape);
        return out;
    };
    const QSize size = mask.size();
    const QImage person = regionMask(size, shapes("person"), drawnAt);
    const QImage ignored = regionMask(size, shapes("ignore"), drawnAt);
    const QImage hair = regionMask(size, shapes("hair"), drawnAt);
    MaskMeasures m;
    long both = 0, either = 0, hairAll = 0, hairHeld = 0;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* k = mask.constScanLine(y);
        const uchar* t = person.constScanLine(y);
        const uchar* i = ignored.constScanLine(y);
        const uchar* h = hair.constScanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            if (i[x] > 127)
                continue;
            const bool p = k[x] > 127, q = t[x] > 127;
            both += p && q;
            either += p || q;
            if (h[x] > 127) {
                ++hairAll;
                hairHeld += p;
            }
        }
    }
    m.iou = either ? double(both) / double(either) : 1.0;
    m.hairKept = hairAll ? double(hairHeld) / double(hairAll) : 1.0;
    for (const MarkedRegion& r : regionsOfKind(regions, "other")) {
        const double share = kept(mask, regionMask(size, {r.shape}, drawnAt));
        if (share >= m.otherTaken) {
            m.otherTaken = share;
            m.worstOther = r.name;
        }
    }
    return m;
}

// Faces found (normalised boxes, bottom-left origin, as FaceDetector gives them) against a check
// photo's face regions: each face region counts as found when a box's centre lies in it; a box
// whose centre lies in no face region and no ignored region is a false face.
struct FaceTally {
    int expected = 0;
    int found = 0;
    int falseFaces = 0;
};

template <class Boxes>
FaceTally tallyFaces(const Boxes& boxes, const std::vector<MarkedRegion>& regions, QSize drawnAt)
{
    FaceTally t;
    const auto faces = regionsOfKind(regions, "face");
    const auto ignored = regionsOfKind(regions, "ignore");
    t.expected = int(faces.size());
    std::vector<bool> hit(faces.size(), false);
    for (const auto& b : boxes) {
        const QPoint centre(int((b.x + b.width / 2) * drawnAt.width()), int((1.0 - b.y - b.height / 2) * drawnAt.height()));
        bool matched = false;
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i].shape.containsPoint(centre, Qt::OddEvenFill)) {
                hit[i] = true;
                matched = true;
            }
        for (const MarkedRegion& r : ignored)
            matched = matched || r.shape.containsPoint(centre, Qt::OddEvenFill);
        t.falseFaces += matched ? 0 : 1;
    }
    t.found = int(std::count(hit.begin(), hit.end(), true));
    return t;
}

} // namespace kiplo::testing
