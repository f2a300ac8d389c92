#pragma once
// The photo selector: the photo picker for one image; the pick is decoded off the interface
// thread (a library asset read with the library held), made upright and handed over as an
// `ImageAsset`, its file's properties following later. Closing the picker without a choice hands
// over nothing; a pick that cannot be loaded shows "The photo could not be loaded" and hands over
// nothing, so the screen keeps its photo.

#include "effectview/photo/ImageAsset.h"
#include "media/library/PhotoPickerDialog.h"
#include "platform/Expected.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace kiplo {

class VideoEditor_ImageSelector {
public:
    using Completion = std::function<void(std::shared_ptr<ImageAsset>)>;
    // Set by the presenting screen before each presentation; stays set.
    Completion completion;

    ~VideoEditor_ImageSelector();

    // Opens the picker over `parent`.
    void present(QWidget* parent);
    QFileDialog* picker() const;
    // The picker's outcome: nothing (closed without a choice) or the picks, the first counting.
    void didFinishPicking(const std::vector<media::PickerResult>& results);
    bool isLoading() const { return loading_ > 0; }

    // The decode of one pick: the file or the library asset, upright, with its asset (when the
    // library knows it). Off the interface thread.
    struct Loaded {
        ImageAsset::Images images;
        std::optional<media::Asset> asset;
        QSize size;
    };
    static Expected<Loaded> load(const media::PickerResult& pick, const media::PhotoLibrary& library);

    static constexpr const char* kNotice = "The photo could not be loaded";

private:
    QPointer<QWidget> parent_;
    QPointer<QObject> picker_;
    int loading_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace kiplo
