#pragma once
// People in a photo and their mask. The people: rectangles from OpenCV's built-in
// pedestrian detector (whole figures) and from the confirmed faces of FaceDetector grown into
// head, hair, shoulders and torso (portraits). The mask: the person probability of the trained
// person model that set-up puts into the bundle (PersonNetwork.h), refined along the photo's
// edges, of which only the regions joined to a person found are kept (a thing beside a person
// stays out unless it touches them). Without the model (missing or altered: one log line) the
// classical cut instead: GrabCut seeded with those shapes, grown from a face along its skin tone
// (arms, legs), the hair's colour and a band around the person (sleeves, socks). Both work on one
// copy of the photo normalised to a fixed size and map the mask back, so the same photo gives the
// same mask at every pixel size. Deterministic: the same photo always gives the same rectangles
// and mask. Safe to call from any thread.

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace kiplo::media::detail {
class PersonNetwork;
}

namespace kiplo::media::vision {

class FaceDetector;

struct PersonRectangles {
    std::vector<QRect> people; // pixels, top-left origin, top to bottom then left to right; for a
                               // face, the region its person may take
    std::vector<QRect> faces;  // the confirmed faces among them (sure foreground)
};

class PersonSegmenter {
public:
    enum class Method { trained, classical };

    // The trained model's file in the bundle (its expected path when it is missing).
    static QString defaultModelPath();

    // `modelPath` empty: the classical cut alone.
    explicit PersonSegmenter(QString modelPath = defaultModelPath());
    ~PersonSegmenter();

    // Which cut the masks come from (loads the model on first use).
    Method method();

    // People found in the image; empty for an empty image or none found.
    PersonRectangles humanRectangles(const QImage& image);
    // An 8-bit grey mask of the image's size: 255 on people, 0 elsewhere, edges feathered.
    // All black without a person; null for an empty image.
    QImage personMask(const QImage& image);
    QImage personMask(const QImage& image, const PersonRectangles& rectangles);

private:
    std::shared_ptr<detail::PersonNetwork> network();

    std::unique_ptr<FaceDetector> faces_;
    QString modelPath_;
    std::once_flag networkTried_;
    std::shared_ptr<detail::PersonNetwork> network_;
};

} // namespace kiplo::media::vision
