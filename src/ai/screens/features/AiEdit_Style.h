#pragma once
// The style screen: a photo redrawn in one of thirteen presets by the prediction service. The
// left pane is a grid of square preset tiles (four columns); the chosen preset's id is kept under
// "SelectedStyleID". Its own well shows the result, else the photo, else the bundle's sample
// portrait, else the quiet placeholder.

#include "ai/clients/GenerativeClients.h"
#include "ai/clients/ReplicateAPI.h"
#include "ai/screens/frame/AiFeatureScreen.h"
#include "ui/controls/PaintedButton.h"

#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QScrollArea;

namespace kiplo {

// One tile: the thumbnail filling the square (or a "photo" symbol over the preset's name), when
// chosen a white veil and a check mark, the outline white 2 wide when chosen, else white at 20 %.
class StyleSelectionItem : public PaintedButton {
    Q_OBJECT
public:
    // `thumbnail` null: the fallback.
    StyleSelectionItem(StyleOption style, QImage thumbnail, bool isSelected, std::function<void()> action,
                       QWidget* parent = nullptr);

    const StyleOption& style() const { return style_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

private:
    void paintFace(QPainter& p, const QRectF& frame);

    StyleOption style_;
    QImage thumbnail_;
    bool isSelected_;
    QImage filled_; // the thumbnail filling the current size
};

class AiEdit_Style : public ai::AiFeatureScreen {
    Q_OBJECT
public:
    static constexpr const char* kSelectedStyleKey = "SelectedStyleID";
    static constexpr int kColumns = 4, kGridPadding = 20, kGridSpacing = 12;
    static constexpr int kMaxSize = 800;

    // The presets in grid order.
    static const std::vector<StyleOption>& styleOptions();

    // `options`: the prediction client's (tests give a sleeper that does not wait).
    explicit AiEdit_Style(ReplicateAPI::Options options = {});
    ~AiEdit_Style() override;

    Published<std::string> selectedStyleID{std::string()};
    Published<std::optional<gpu::PlatformImage>> defaultStyleImage;

    // A tile's choice: selected and stored; the result stays.
    void choose(const StyleOption& style);
    const std::vector<StyleSelectionItem*>& tiles() const { return tiles_; }
    QScrollArea* grid() const { return grid_; }

protected:
    QWidget* makeFeatureContent() override;
    QWidget* makePhotoWell() override;
    bool actionCondition() const override;
    web::ServiceTask::Call makeRequest(const gpu::PlatformImage& photo) override;
    void appeared() override;

private:
    class Grid;
    QImage thumbnail(const std::string& name);
    void loadSelectedStyle();
    void loadDefaultImage();

    std::shared_ptr<ReplicateAPI> replicateAPI_;
    QScrollArea* grid_ = nullptr;
    std::vector<StyleSelectionItem*> tiles_;
    std::map<std::string, QImage> thumbnails_; // by base name; null: none found
    std::vector<Cancellable> watches_;
};

} // namespace kiplo
