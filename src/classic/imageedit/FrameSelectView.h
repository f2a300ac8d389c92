#pragma once
// The frame tab of the classic image editor: the three print lists ("DATE", "FILM 1",
// "POLAROID") as a menu, the list's prints as a grid (tags from 0), remove and random. A choice
// becomes the editor's print frame and renders again; with no editor nothing is handed over.

#include "classic/imageedit/SelectPanel.h"

#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class BasicEffectClass;
class ImageEditViewController;
class FrameEffectClassList;

class FrameSelectView : public SelectPanel {
    Q_OBJECT
public:
    // Hands its choices to `editor` (none: nothing is handed over).
    explicit FrameSelectView(ImageEditViewController* editor = nullptr, QWidget* parent = nullptr);
    ~FrameSelectView() override;

    // The list whose prints the grid shows; survives the panel (none at first).
    static std::shared_ptr<FrameEffectClassList> selectedList();
    static void setSelectedList(std::shared_ptr<FrameEffectClassList> list);
    // The three lists, new.
    static std::vector<std::shared_ptr<FrameEffectClassList>> makeLists();

    std::string selectedEffectClassName;
    std::shared_ptr<BasicEffectClass> selectedEffectClass;

    void buildMenu();
    // A tap on menu button `tag` (ignored outside the three lists).
    void selectMenu(int tag);
    void showEffects(const std::shared_ptr<FrameEffectClassList>& list);
    // A tap on grid cell `tag` (from 0; ignored outside the list).
    void applyFrame(int tag);
    void removeFrame();
    void randomFrame();

protected:
    void firstLayout() override;

private:
    void handOver(std::shared_ptr<BasicEffectClass> effect);

    ImageEditViewController* editor_;
};

} // namespace kiplo
