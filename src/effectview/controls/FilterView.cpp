/*
 * Shows film names as a strip, stores the chosen index and runs images through the matching colour
 * table. A pick or a slider move goes through updateLookupImage, which loads the table on a worker
 * if needed and then tells the delegate. The table, its name and the intensity are guarded by
 * lock_ because applyFilter may run on another thread; the index and the load generation are used
 * without it.
 */
#include "effectview/controls/FilterView.h"

#include "effects/FilmProcessing.h"
#include "film/FilmCatalogue.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"

#include <QLabel>

namespace kiplo {

namespace {
constexpr double kScrollToSavedDelay = 0.3;
constexpr double kCellFont = 12;
} // namespace

// Stored choices are positions in this order, so a name inserted before the end makes the saved
// indexes after it point to other films.
std::vector<std::string> FilterView::presetNames()
{
    std::vector<std::string> names{std::string(resources::kNeutralFilmName)};
    for (const FilmSeriesPtr& series : FilmSeriesList::allSeries())
        for (const std::string& film : series->filmname)
            if (!film.empty())
                names.push_back(film);
    names.insert(names.end(), defaultFilterNames.begin(), defaultFilterNames.end());
    return names;
}

QString FilterView::displayName(const std::string& fileName)
{
    return QString::fromStdString(fileName).remove(QStringLiteral(".jpg"));
}

FilterView* FilterView::addToView(QWidget* parent, const QRect& frame)
{
    return SlideInPanel::addToView<FilterView>(parent, frame);
}

FilterView::FilterView(const QRect& frame, QWidget* parent) : StripPanel(frame, parent) { setupUI(); }

FilterView::~FilterView() = default;

void FilterView::setupUI()
{
    // The list must be filled first: the range check, the table load and the strip's item count
    // all read it.
    preset_ = presetNames();
    // Nothing stored leaves index 0, the neutral film, without a log; a stored value that
    // storedIndex turns down is logged and also leaves 0.
    if (const auto stored = UserDefaults::standard().optionalInteger(savekey)) {
        if (const auto index = storedIndex(savekey, int(preset_.size())))
            savedIndex_ = *index;
        else
            log("인덱스가 범위를 초과했습니다.");
    }
    updateLookupImage();
    makeIntensitySlider(intensityKey, this);
    StripLayout layout;
    layout.itemSize = QSizeF(120, 55);
    layout.thickness = 80;
    layout.offset = 5;
    layout.frameSize = QSizeF(100, 40);
    layout.transformer = {PagerViewTransformer::Type::linear, 0.8, 0.9};
    layout.decelerationDistance = 5;
    layout.fadesIn = true;
    setupStrip(layout);
    // savedIndex_ is read when the delay ends, so a film picked in the meantime is the one
    // scrolled to.
    runOnMainAfter(this, kScrollToSavedDelay, [this] { scrollToSavedIndex(savedIndex_); });
}

void FilterView::configureCell(PagerViewCell& cell, int index)
{
    QLabel* label = cell.textLabel();
    label->setFont(KiploViewTheme::font(kCellFont));
    label->setText(displayName(preset_[std::size_t(index)]));
}

float FilterView::intensityValue() const
{
    std::lock_guard lock(lock_);
    return intensity_;
}

std::string FilterView::loadedTableName() const
{
    std::lock_guard lock(lock_);
    return tableName_;
}

gpu::Image FilterView::applyFilter(const gpu::Image& image) const
{
    gpu::ColorLookupTable table;
    float intensity = 0;
    {
        // Table and intensity are copied together, so one image uses a matching pair and the lock
        // is free during the GPU work.
        std::lock_guard lock(lock_);
        table = table_;
        intensity = intensity_;
    }
    if (table.isNull() || image.isEmpty())
        return image;
    const gpu::Image out = gpu::colorLookup(image, table, intensity);
    return out.isEmpty() ? image : out;
}

void FilterView::updateLookupImage(std::function<void()> then)
{
    if (savedIndex_ < 0 || std::size_t(savedIndex_) >= preset_.size()) {
        log("인덱스가 범위를 초과했습니다.");
        return;
    }
    lutImageName_ = preset_[std::size_t(savedIndex_)];
    // Counted up even when the table is already in, to cancel a load under way. With A loaded,
    // picking B starts load 1; picking A again makes the generation 2 and returns at once, and B
    // is dropped when it arrives.
    const int generation = ++loadGeneration_;
    if (loadedTableName() == lutImageName_) {
        if (then)
            then();
        return;
    }
    runOnWorker(
        this,
        [name = lutImageName_]() -> gpu::ColorLookupTable {
            const auto image = FilmProcessing::loadBundleTable(name);
            return image ? gpu::ColorLookupTable::fromImage(*image) : gpu::ColorLookupTable();
        },
        [this, generation, name = lutImageName_, then = std::move(then)](gpu::ColorLookupTable table) {
            // A dropped load does not run its `then` either; the newer request runs its own.
            if (generation != loadGeneration_)
                return;
            // A missing table leaves the previous one in place.
            if (!table.isNull()) {
                std::lock_guard lock(lock_);
                table_ = std::move(table);
                tableName_ = name;
            }
            // Runs for a missing table too. tableName_ then keeps the old name, so the next call
            // tries the load again.
            if (then)
                then();
        });
}

void FilterView::tellDelegate()
{
    if (auto* d = delegate.get())
        d->filterChanged();
}

void FilterView::chageEffect(int index)
{
    if (index < 0 || std::size_t(index) >= preset_.size())
        return;
    savedIndex_ = index;
    log("chageEffect savedIndex : " + std::to_string(index));
    // Stored before the load, so the choice persists even if its table never arrives.
    UserDefaults::standard().set(savekey, Value(std::int64_t(index)));
    updateLookupImage([this] { tellDelegate(); });
}

void FilterView::sliderValueChanged(float value)
{
    {
        std::lock_guard lock(lock_);
        intensity_ = value;
    }
    // With the table in, the host is told at once; during a load this starts a newer one, and the
    // host is told when that ends.
    updateLookupImage([this] { tellDelegate(); });
}

} // namespace kiplo
