// kiplo-lab faces and segmentation --check: the face detector and the person masks measured on
// the check photos (tests/media/fixtures/check, or DIR), the same measures the tests hold them to.

#include "lab/Lab.h"
#include "lab/SegmentationLab.h"

#include "../../tests/media/vision_check_set.h"
#include "../../tests/media/vision_test_support.h"
#include "media/vision/FaceDetector.h"
#include "media/vision/PersonSegmenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>

#include <cstdio>

namespace kiplo::lab {

namespace {

using namespace kiplo::testing;

// An empty name selects the folder compiled in as KIPLO_CHECK_PHOTOS, which is why both commands
// run without a DIR.
QString checkFolder(const QString& given)
{
    return given.isEmpty() ? QStringLiteral(KIPLO_CHECK_PHOTOS) : given;
}

// A file that is missing or does not decode gives a null image, and the conversion keeps it null,
// so callers must test isNull() before using the photo.
QImage readPhoto(const QDir& folder, const QString& name)
{
    return QImage(folder.filePath(name)).convertToFormat(QImage::Format_RGB32);
}

// Runs one detector over each check photo at each width and returns the command's exit code: 0
// only if no photo was missing, the faces found equal those expected and there was no false face
// at any width.
int reportFaces(const QString& dir, bool classical)
{
    const QDir folder(checkFolder(dir));
    const MarkedPhotos marked = readMarkedRegions(folder.filePath("truth.txt"));
    media::vision::FaceDetector detector(media::vision::FaceDetector::defaultCascadeFolder(),
                                         classical ? QString() : media::vision::FaceDetector::defaultModelPath());
    // The method is asked of the detector, not taken from `classical`, so the printed line tells
    // which one is in use.
    const bool trained = detector.method() == media::vision::FaceDetector::Method::trained;
    std::printf("detector: %s\n", trained ? "trained" : "classical");
    int expected = 0, found = 0, falseOnPeople = 0, falseOnFaceless = 0, checked = 0;
    // Returns false only for a photo that cannot be read. Missed and false faces do not change its
    // result; they go into the totals, which are judged at the end.
    auto run = [&](const char* name, bool faceless) {
        const QImage original = readPhoto(folder, name);
        if (original.isNull()) {
            std::printf("%s: missing\n", name);
            return false;
        }
        // A photo without an entry in truth.txt is still run, with no marked regions to match.
        const auto it = marked.find(name);
        const std::vector<MarkedRegion> regions = it == marked.end() ? std::vector<MarkedRegion>{} : it->second;
        // The totals add up the tallies of all widths, so one marked face can count several times.
        for (int width : kCheckWidths) {
            const QImage photo = atWidth(original, width);
            // The time covers detection and the collecting of boxes, not the scaling before or the
            // tally after.
            QElapsedTimer clock;
            clock.start();
            std::vector<media::vision::NormalizedRect> boxes;
            for (const auto& f : detector.detectFaces(photo))
                boxes.push_back(f.boundingBox);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            // The boxes are normalized, so they fit any width; the regions are drawn in the
            // original's pixels, hence the original size here and not the scaled one.
            const FaceTally t = tallyFaces(boxes, regions, original.size());
            expected += t.expected;
            found += t.found;
            (faceless ? falseOnFaceless : falseOnPeople) += t.falseFaces;
            ++checked;
            std::printf("%-18s %5d px: faces %d of %d, false %d, %.1f ms\n", name, width, t.found, t.expected,
                        t.falseFaces, ms);
        }
        return true;
    };
    bool complete = true;
    // run() stands left of && so that it is called even after a missing photo; the other way
    // round, the first failure would skip all photos after it.
    for (const char* name : kPeopleCheckPhotos)
        complete = run(name, false) && complete;
    for (const char* name : kFacelessCheckPhotos)
        complete = run(name, true) && complete;
    std::printf("faces found: %d of %d; false faces: %d on photos with people, %d on faceless photos (%d photo "
                "sizes)\n",
                found, expected, falseOnPeople, falseOnFaceless, checked);
    return complete && found == expected && falseOnPeople + falseOnFaceless == 0 ? 0 : 1;
}

// Brings the mask to `common` exactly, ignoring its own proportions, so masks made at different
// widths can be compared pixel by pixel. The last conversion fixes one byte per pixel, which
// writeOverlay relies on when it reads the rows.
QImage maskAt(media::vision::PersonSegmenter& segmenter, const QImage& photo, QSize common)
{
    return segmenter.personMask(photo)
        .scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_Grayscale8);
}

// The photo with its mask over it in green and the drawn outlines in red.
void writeOverlay(const QImage& photo, const QImage& mask, const std::vector<MarkedRegion>& regions, const QString& path)
{
    // The mask must be at least as large as the photo, since it is read at the photo's
    // coordinates; reportMasks passes masks already scaled to the original size.
    QImage out = photo.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* m = mask.constScanLine(y);
        // Mask values from 128 up count as person. Their colour is halved and green raised by 128,
        // so a grey of 100, 100, 100 becomes 50, 178, 50 and the photo stays visible underneath.
        for (int x = 0; x < out.width(); ++x)
            if (m[x] > 127)
                line[x] = qRgb(qRed(line[x]) / 2, 128 + qGreen(line[x]) / 2, qBlue(line[x]) / 2);
    }
    QPainter p(&out);
    p.setPen(QPen(Qt::red, 1));
    for (const MarkedRegion& r : regions)
        p.drawPolygon(r.shape);
    // Painting has to end before the image is saved, while the painter still holds it.
    p.end();
    out.save(path);
}

// Checks each photo in two steps: the mask at each width against the drawn regions, then the masks
// against each other. One missed goal or unreadable photo makes the exit code 1, but the remaining
// photos are still measured.
int reportMasks(const QString& dir, const QString& writeTo)
{
    const QDir folder(checkFolder(dir));
    const MarkedPhotos marked = readMarkedRegions(folder.filePath("truth.txt"));
    media::vision::PersonSegmenter segmenter;
    bool met = true;
    for (const char* name : kPeopleCheckPhotos) {
        const auto it = marked.find(name);
        // Photos without a drawn person are passed over before they are read, so they cannot
        // affect the result.
        if (it == marked.end() || regionsOfKind(it->second, "person").empty())
            continue;
        const QImage original = readPhoto(folder, name);
        if (original.isNull()) {
            std::printf("%s: missing\n", name);
            met = false;
            continue;
        }
        // Kept in the order of kCheckWidths, so the first mask belongs to kCheckWidths[0].
        std::vector<QImage> masks;
        for (int width : kCheckWidths) {
            QElapsedTimer clock;
            // Here the time includes scaling the photo down and the mask back up, as well as the
            // segmentation.
            clock.start();
            masks.push_back(maskAt(segmenter, atWidth(original, width), original.size()));
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            const MaskMeasures m = measureMask(masks.back(), it->second, original.size());
            if (!writeTo.isEmpty())
                writeOverlay(original, masks.back(), it->second,
                             QDir(writeTo).filePath(QStringLiteral("%1-%2.png").arg(QFileInfo(name).baseName()).arg(width)));
            std::printf("%-18s %5d px: IoU %.3f, hair kept %.3f, most taken of a thing beside %.3f (%s), %.0f ms\n",
                        name, width, m.iou, m.hairKept, m.otherTaken, qPrintable(m.worstOther), ms);
            // All three limits must hold at each width; once false, `met` stays false.
            met = met && m.iou >= 0.85 && m.hairKept >= 0.9 && m.otherTaken <= 0.05;
        }
        // Starts at 1, a perfect overlap, and keeps the lowest value against the first width's
        // mask. Overlaps of 0.98 and 0.94 give 0.94, which misses the 0.95 goal below.
        double worst = 1;
        for (size_t i = 1; i < masks.size(); ++i)
            worst = std::min(worst, overlap(masks.front(), masks[i]));
        std::printf("%-18s sizes agree: IoU %.3f at worst against %d px\n", name, worst, kCheckWidths[0]);
        met = met && worst >= 0.95;
    }
    std::printf("goals %s\n", met ? "met" : "not met");
    return met ? 0 : 1;
}

} // namespace

KIPLO_LAB_COMMAND(faces, "faces", "[--classical] [DIR]",
                  "the face detector on the check photos (DIR: tests/media/fixtures/check) at widths from "
                  "360 to 4032: faces found, false faces, time; --classical: without the trained model")
{
    QString dir;
    bool classical = false;
    // The first word without a dash is the folder; a second one, or an unknown option, is a usage
    // error.
    for (const QString& a : args) {
        if (a == QLatin1String("--classical"))
            classical = true;
        else if (dir.isEmpty() && !a.startsWith('-'))
            dir = a;
        else
            return usageError("faces");
    }
    return reportFaces(dir, classical);
}

int reportSegmentationCheck(const QStringList& args)
{
    QString dir, writeTo;
    // `--write` takes the next argument as its folder and skips it. As the last argument it has no
    // value, falls through to the last branch because of its dash, and is a usage error.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--write") && i + 1 < args.size())
            writeTo = args[++i];
        else if (dir.isEmpty() && !args[i].startsWith('-'))
            dir = args[i];
        else
            return usageError("segmentation");
    }
    return reportMasks(dir, writeTo);
}

} // namespace kiplo::lab
