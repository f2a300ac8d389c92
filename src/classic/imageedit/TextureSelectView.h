#pragma once
// The overlay tab of the classic image editor: the ten texture families as a menu, the family's
// textures as a grid, remove and random, and an opacity slider (the film-burn opacity every
// texture blends at). A choice hands the editor a texture print (a film-burn print of that file,
// or the plain print for none) and renders again; with no editor nothing is handed over.

#include "classic/imageedit/SelectPanel.h"

#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class CustomSlider;
class ImageEditViewController;
class TextureEffectClass;

class TextureSelectView : public SelectPanel {
    Q_OBJECT
public:
    // Hands its choices to `editor` (none: nothing is handed over).
    explicit TextureSelectView(ImageEditViewController* editor = nullptr, QWidget* parent = nullptr);
    ~TextureSelectView() override;

    // The family whose grid is on show (its display name); survives the panel.
    static std::string selectedClassName();
    static void setSelectedClassName(const std::string& name);

    std::vector<std::shared_ptr<const TextureEffectClass>> effectClassList;
    std::vector<std::string> textureFileList;
    std::vector<std::string> textureNameList;
    CustomSlider* opacity_slider;
    std::string selectedEffectFileName;

    void buildMenu();
    // A tap on menu button `tag` (ignored outside the list).
    void selectMenu(int tag);
    void showTextures(const TextureEffectClass& family);
    // A tap on grid cell `tag` (from 1; ignored outside the list).
    void applyTexture(int tag);
    void removeOverlay();
    void randomOverlay();
    void applyOpacity(float value);

protected:
    void firstLayout() override;
    void layoutHeader() override;

private:
    void handOver(std::shared_ptr<class BasicEffectClass> effect);

    ImageEditViewController* editor_;
};

} // namespace kiplo
