/*
 * Turns taps on a look and moves of the ruler into settings the frame processor reads. A tap
 * reaches didSelectItem(), which marks the tile and passes the name to selectFilterByName(), where
 * it is stored before the processor is asked to reload. The delayed set-up ends in the same step,
 * so opening the panel reloads the table too. A tile and its look are linked by nothing but their
 * shared index in filterList().
 */
#include "effectview/video/VideoEditorFilterView.h"

#include "effectview/video/KiploRND_VideoProcessor.h"
#include "effectview/video/VideoEditor_PresetView.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"
#include "film/FilmCatalogue.h"
#include "ui/util/ViewAlpha.h"

#include <QFileInfo>

#include <algorithm>

namespace kiplo {

namespace {
constexpr int kGridInset = 10;
constexpr QRect kSlider(5, 10, 35, 0); // leading, top, width; bottom inset 10
} // namespace

const std::vector<std::string>& VideoEditorFilterView::filterList()
{
    // Built on the first call and kept, so references and indexes into it stay valid. Its order is
    // the order of the tiles.
    static const std::vector<std::string> list(defaultFilterNames.begin(), defaultFilterNames.end());
    return list;
}

QString VideoEditorFilterView::displayName(const std::string& fileName)
{
    // Drops the last extension only: "a.b.png" becomes "a.b".
    return QFileInfo(QString::fromStdString(fileName)).completeBaseName();
}

VideoEditorFilterView::VideoEditorFilterView(QWidget* parent)
    : QWidget(parent), grid_(new TileGridView({QSizeF(110, 40), 10, 10, 0, 0}, [] { return new VideoEditorFilterCell; }, this)),
      adjustSlider_(new Kiplo_AdjustCommonSlider(SliderOrientation::vertical, this))
{
    grid_->didSelect = [this](int index) { didSelectItem(index); };
    grid_->reloadData(int(filterList().size()), [](LabelTile& tile, int index) {
        tile.setText(displayName(filterList()[std::size_t(index)]));
    });
    setAlpha(grid_, 0);
    grid_->show();
    adjustSlider_->saveKey = VideoEditKey::FilterRadius;
    adjustSlider_->delegate = this;
    adjustSlider_->valueTextAlignCenter = true;
    adjustSlider_->show();
    // targetVideoProcessor is still null while the constructor runs; set-up done later can reach a
    // processor assigned in between.
    runOnMainAfter(this, kSetupDelay, [this] {
        setAlpha(grid_, 1);
        setupSelectedFilter();
    });
}

VideoEditorFilterView::~VideoEditorFilterView() = default;

void VideoEditorFilterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Clamped because a panel narrower than both insets would give a negative size: width 15 gives
    // 15 - 20 = -5, so 0.
    grid_->setGeometry(kGridInset, kGridInset, std::max(0, width() - 2 * kGridInset), std::max(0, height() - 2 * kGridInset));
    adjustSlider_->setGeometry(kSlider.x(), kSlider.y(), kSlider.width(), std::max(0, height() - 2 * kSlider.y()));
}

void VideoEditorFilterView::setupSelectedFilter()
{
    // With nothing stored, the first look is used and then written back by selectFilterByName(),
    // so the list must not be empty.
    const std::string name = UserDefaults::standard().string(VideoEditKey::FilterName).value_or(filterList().front());
    log("setupSelectedFilter : " + name);
    // Compares full file names, extension included, not the names shown on the tiles.
    const auto it = std::find(filterList().begin(), filterList().end(), name);
    if (it == filterList().end())
        return;
    const int index = int(it - filterList().begin());
    grid_->selectItem(index);
    grid_->scrollToCentre(index, false);
    selectFilterByName(name);
}

void VideoEditorFilterView::didSelectItem(int index)
{
    if (index < 0 || std::size_t(index) >= filterList().size())
        return;
    // Skips marking a tile the grid has already marked; a call from code still gets its mark here.
    if (grid_->selectedIndex() != index)
        grid_->selectItem(index);
    selectFilterByName(filterList()[std::size_t(index)]);
    grid_->scrollToCentre(index, true);
}

void VideoEditorFilterView::selectFilterByName(const std::string& name)
{
    selectedEffectName_ = name;
    UserDefaults::standard().set(VideoEditKey::FilterName, Value(name));
    if (targetVideoProcessor)
        targetVideoProcessor->changeLutFile();
}

void VideoEditorFilterView::sliderValueChanged(float)
{
    // The new value is ignored here, as the ruler is bound to FilterRadius through its saveKey.
    if (targetVideoProcessor)
        targetVideoProcessor->changeLutFile();
}

} // namespace kiplo
