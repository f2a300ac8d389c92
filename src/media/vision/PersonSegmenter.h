#pragma once
// People in a photo without a trained segmentation model: rectangles from OpenCV's built-in
// pedestrian detector (whole figures) and from the confirmed faces of FaceDetector grown into
// head, hair, shoulders and torso (portraits), and a person mask cut by GrabCut seeded with
// those shapes, so the cut follows the colour edges around them; from a face the cut is then
// grown along the face's skin tone (arms, legs), the hair's colour (hair standing above the head)
// and a band around the person (sleeves, socks), stopping where colour and edges change. Both
// steps work on one copy of the photo normalised to a fixed size and the mask is mapped back, so
// the same photo gives the same mask at every pixel size. A model could replace either step
// later behind the same calls. Deterministic: the same photo always gives the same rectangles and
// mask. Safe to call from any thread.

#include <QImage>
#include <QRect>

#include <memory>
#include <vector>

namespace kiplo::media::vision {

class FaceDetector;

struct PersonRectangles {
    std::vector<QRect> people; // pixels, top-left origin, top to bottom then left to right; for a
                               // face, the region its person may take
    std::vector<QRect> faces;  // the confirmed faces among them (sure foreground)
};

class PersonSegmenter {
public:
    PersonSegmenter();
    ~PersonSegmenter();

    // People found in the image; empty for an empty image or none found.
    PersonRectangles humanRectangles(const QImage& image);
    // An 8-bit grey mask of the image's size: 255 on people, 0 elsewhere, edges feathered.
    // All black without a person; null for an empty image.
    QImage personMask(const QImage& image);
    QImage personMask(const QImage& image, const PersonRectangles& rectangles);

private:
    std::unique_ptr<FaceDetector> faces_;
};

} // namespace kiplo::media::vision
