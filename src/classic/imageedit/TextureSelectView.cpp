/*
 * Lets the user pick a texture to lay over the photo, and hands the choice to the editor as an
 * effect object. The menu lists texture families; choosing one fills the grid with its files, and
 * a tapped cell, the random and remove buttons and the opacity slider all end in handOver. The
 * chosen file name is kept apart from the grid, so it survives a change of family and is marked
 * again when its cell is rebuilt. The chosen family's name is held in a static slot, not in the
 * panel.
 */
#include "classic/imageedit/TextureSelectView.h"

#include "classic/imageedit/ImageEditViewController.h"
#include "core/film/EditorFilmChoices.h"
#include "effects/classic/FilmBurnType1.h"
#include "film/TextureCatalogue.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/EditMenuButton.h"

namespace kiplo {

namespace {

SharedInstance<std::string>& classNameSlot()
{
    static SharedInstance<std::string> slot;
    return slot;
}

std::shared_ptr<BasicEffectClass> texturePrint(const std::string& file)
{
    // No texture is expressed as a plain BasicEffectClass, not as null, so the editor gets an
    // object in either case.
    if (file.empty())
        return std::make_shared<BasicEffectClass>();
    auto print = std::make_shared<FilmBurnType1>();
    print->textureName = file;
    return print;
}

} // namespace

std::string TextureSelectView::selectedClassName() { return classNameSlot().get(); }
void TextureSelectView::setSelectedClassName(const std::string& name) { classNameSlot().get() = name; }

TextureSelectView::TextureSelectView(ImageEditViewController* editor, QWidget* parent)
    : SelectPanel(parent), effectClassList(TextureEffectClass::textureList()), opacity_slider(new CustomSlider(headerView)),
      editor_(editor)
{
    opacity_slider->setRange(0, 1);
    // Set before the signal is connected, so the starting value does not reach applyOpacity and
    // cause a render.
    opacity_slider->setValue(filmBurnOpacity());
    connect(opacity_slider, &CustomSlider::valueChanged, this, [this](float value) { applyOpacity(value); });
    connect(removeButton, &QAbstractButton::clicked, this, [this] { removeOverlay(); });
    connect(randomButton, &QAbstractButton::clicked, this, [this] { randomOverlay(); });
}

TextureSelectView::~TextureSelectView() = default;

void TextureSelectView::layoutHeader()
{
    SelectPanel::layoutHeader();
    // Starts 6 after the random button (76 + 70 + 6) and ends 4 before the right edge: 124 wide in
    // a panel of 280. The max stops a narrow panel from giving a negative width.
    opacity_slider->setGeometry(152, 6, std::max(0, width() - 156), 28);
}

void TextureSelectView::firstLayout()
{
    // The first family is only the fallback; a name chosen earlier is kept and decides which grid
    // opens.
    if (selectedClassName().empty() && !effectClassList.empty())
        setSelectedClassName(effectClassList.front()->name());
    buildMenu();
}

void TextureSelectView::buildMenu()
{
    std::vector<std::string> names;
    for (const auto& family : effectClassList)
        names.push_back(family->name());
    const int selected = buildMenuButtons(names, selectedClassName(), double(names.size()) * 102,
                                          [this](int tag) { selectMenu(tag); });
    // The index is -1 when the stored name matches no family; the grid then stays empty until a
    // menu button is tapped.
    if (selected >= 0)
        showTextures(*effectClassList[std::size_t(selected)]);
}

void TextureSelectView::selectMenu(int tag)
{
    if (tag < 0 || std::size_t(tag) >= effectClassList.size() || std::size_t(tag) >= menuButtons().size())
        return;
    showTextures(*effectClassList[std::size_t(tag)]);
    restyleMenu(menuButtons()[std::size_t(tag)]);
}

void TextureSelectView::showTextures(const TextureEffectClass& family)
{
    setSelectedClassName(family.name());
    textureFileList = family.files();
    textureNameList.clear();
    // Must come before the cells are added, since it removes the old ones and computes the size
    // addGridCell uses.
    resetGrid(textureFileList.size());
    for (std::size_t i = 0; i < textureFileList.size(); ++i) {
        auto* cell = new StyledButton({}, scrollView);
        cell->setPicture(BundlePicture::image(QString::fromStdString(textureFileList[i])));
        // Cell tags count from 1, unlike the menu's, so applyTexture subtracts 1: tag 3 is file
        // index 2.
        cell->setProperty("tag", int(i + 1));
        connect(cell, &QAbstractButton::clicked, this, [this, tag = int(i + 1)] { applyTexture(tag); });
        addGridCell(cell, i);
        // Restores the mark after switching families and back; the file name, not the tag,
        // identifies the choice, as tags repeat in each family.
        if (textureFileList[i] == selectedEffectFileName)
            markSelected(cell);
    }
}

void TextureSelectView::handOver(std::shared_ptr<BasicEffectClass> effect)
{
    log("이미지에디터 : setOverayEffect");
    // Without an editor the effect is simply dropped.
    if (editor_)
        editor_->setOverlayEffect(std::move(effect));
}

void TextureSelectView::applyTexture(int tag)
{
    if (tag < 1 || std::size_t(tag) > textureFileList.size())
        return;
    selectedEffectFileName = textureFileList[std::size_t(tag - 1)];
    selectedTag = tag;
    handOver(texturePrint(selectedEffectFileName));
    if (std::size_t(tag - 1) < gridButtons().size())
        selectGridButton(gridButtons()[std::size_t(tag - 1)]);
    log("touch_frame_none");
}

void TextureSelectView::removeOverlay()
{
    clearStyle(lastSelectedButton);
    lastSelectedButton = nullptr;
    // Clearing the name also matters later: applyOpacity builds its print from it, so moving the
    // slider does not bring the removed texture back.
    selectedEffectFileName.clear();
    handOver(texturePrint({}));
}

void TextureSelectView::randomOverlay()
{
    clearStyle(lastSelectedButton);
    lastSelectedButton = nullptr;
    // No cell is marked now, even if the file is in the grid on show; showTextures marks it when a
    // grid containing it is next built.
    selectedEffectFileName = TextureEffectClass::randomTextureFile();
    handOver(texturePrint(selectedEffectFileName));
}

void TextureSelectView::applyOpacity(float value)
{
    log("handle_opacityChange : " + std::to_string(value));
    setFilmBurnOpacity(value);
    // Hands over a new print of the same file so that the editor renders again with the stored
    // opacity. With no file chosen this is the plain effect.
    handOver(texturePrint(selectedEffectFileName));
}

} // namespace kiplo
