/*
 * Lets the user pick a print for the photo and hands it to the editor, which renders again. The
 * first layout makes sure a list is current and builds the menu; a menu tap swaps the current list
 * and refills the grid, and a grid tap looks its tag up in that same list. The current list sits
 * in a static slot that outlives the panel, while the chosen effect, its name and the highlighted
 * cell belong to the panel. Choosing, removing and random picking all go through handOver.
 */
#include "classic/imageedit/FrameSelectView.h"

#include "classic/imageedit/ImageEditViewController.h"
#include "platform/Bundle.h"
#include "platform/SharedInstance.h"
#include "simulation/print/PrintEffectLists.h"
#include "ui/controls/EditMenuButton.h"

namespace kiplo {

namespace {

// A function-local static is built on first use, so the slot is ready whichever caller comes
// first. get() gives a reference, and setSelectedList assigns through it.
SharedInstance<std::shared_ptr<FrameEffectClassList>>& listSlot()
{
    static SharedInstance<std::shared_ptr<FrameEffectClassList>> slot;
    return slot;
}

} // namespace

std::shared_ptr<FrameEffectClassList> FrameSelectView::selectedList() { return listSlot().get(); }
void FrameSelectView::setSelectedList(std::shared_ptr<FrameEffectClassList> list) { listSlot().get() = std::move(list); }

std::vector<std::shared_ptr<FrameEffectClassList>> FrameSelectView::makeLists()
{
    return {std::make_shared<DatePrintEffectList>(), std::make_shared<FilmOverlayEffectList>(),
            std::make_shared<PolaroidEffectList>()};
}

FrameSelectView::FrameSelectView(ImageEditViewController* editor, QWidget* parent) : SelectPanel(parent), editor_(editor)
{
    connect(removeButton, &QAbstractButton::clicked, this, [this] { removeFrame(); });
    connect(randomButton, &QAbstractButton::clicked, this, [this] { randomFrame(); });
}

FrameSelectView::~FrameSelectView() = default;

void FrameSelectView::firstLayout()
{
    // A list left by an earlier panel is kept; only an empty slot gets the date prints.
    if (!selectedList())
        setSelectedList(std::make_shared<DatePrintEffectList>());
    buildMenu();
}

void FrameSelectView::buildMenu()
{
    const auto lists = makeLists();
    std::vector<std::string> names;
    for (const auto& list : lists)
        names.push_back(list->listName());
    const auto current = selectedList();
    // The current list is matched by name because makeLists returns new objects on every call, so
    // comparing pointers would not find it. A negative result leaves the grid unfilled.
    const int selected =
        buildMenuButtons(names, current ? current->listName() : std::string(), 306, [this](int tag) { selectMenu(tag); });
    if (selected >= 0)
        showEffects(lists[std::size_t(selected)]);
}

void FrameSelectView::selectMenu(int tag)
{
    const auto lists = makeLists();
    // Both sizes are checked, since the buttons may not be built yet when this is called.
    if (tag < 0 || std::size_t(tag) >= lists.size() || std::size_t(tag) >= menuButtons().size())
        return;
    showEffects(lists[std::size_t(tag)]);
    restyleMenu(menuButtons()[std::size_t(tag)]);
}

void FrameSelectView::showEffects(const std::shared_ptr<FrameEffectClassList>& list)
{
    // Stored here because applyFrame resolves the tags of the cells built below against the stored
    // list.
    setSelectedList(list);
    const PrintEffects effects = list->effects();
    resetGrid(effects.size());
    for (std::size_t i = 0; i < effects.size(); ++i) {
        // The print's own preview: its name in its font.
        auto* cell = new StyledButton(QString::fromStdString(effects[i]->name()), scrollView);
        cell->setTitleFont(Bundle::font(QString::fromStdString(effects[i]->fontName()), 14));
        cell->setBorder(Qt::transparent, 0);
        cell->setProperty("tag", int(i));
        connect(cell, &QAbstractButton::clicked, this, [this, tag = int(i)] { applyFrame(tag); });
        addGridCell(cell, i);
        if (effects[i]->name() == selectedEffectClassName)
            markSelected(cell);
    }
}

void FrameSelectView::handOver(std::shared_ptr<BasicEffectClass> effect)
{
    if (editor_)
        editor_->setFrameEffect(std::move(effect));
}

void FrameSelectView::applyFrame(int tag)
{
    const auto list = selectedList();
    if (!list)
        return;
    const PrintEffects effects = list->effects();
    if (tag < 0 || std::size_t(tag) >= effects.size())
        return;
    clearStyle(lastSelectedButton);
    // Null when the grid has no cell for the tag; the print is still applied, just without a
    // highlight.
    StyledButton* tapped = std::size_t(tag) < gridButtons().size() ? gridButtons()[std::size_t(tag)] : nullptr;
    lastSelectedButton = tapped;
    selectedEffectClass = effects[std::size_t(tag)];
    selectedEffectClassName = selectedEffectClass->name();
    handOver(selectedEffectClass);
    if (tapped)
        selectGridButton(tapped);
}

void FrameSelectView::removeFrame()
{
    clearStyle(lastSelectedButton);
    lastSelectedButton = nullptr;
    // The name stays: the old print is highlighted again when its list is shown.
    handOver(std::make_shared<BasicEffectClass>());
}

void FrameSelectView::randomFrame()
{
    clearStyle(lastSelectedButton);
    lastSelectedButton = nullptr;
    // The draw is not tied to the list on show, so the loop below may find no cell of that name.
    auto effect = FrameEffectClassList::randomEffect();
    if (!effect)
        return;
    selectedEffectClass = effect;
    selectedEffectClassName = effect->name();
    handOver(effect);
    const auto list = selectedList();
    if (!list)
        return;
    const PrintEffects effects = list->effects();
    for (std::size_t i = 0; i < effects.size() && i < gridButtons().size(); ++i)
        if (effects[i]->name() == selectedEffectClassName)
            markSelected(gridButtons()[i]);
}

} // namespace kiplo
