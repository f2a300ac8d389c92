/*
 * Offers a table of style presets as a grid of tiles and turns the chosen one, with the user's
 * photo, into a call to the prediction client. selectedStyleID is the shared state: choose() and
 * loadSelectedStyle() set it, a subscription marks the matching tile, and makeRequest() looks it
 * up in the table. The choice is kept in the user defaults and read back in appeared(). The base
 * screen supplies the frame and the photo and result values, while the overrides here fill in the
 * left pane, the well's picture and the request.
 */
#include "ai/screens/features/AiEdit_Style.h"

#include "ai/screens/widgets/AiEditImagePreview.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/style/ViewStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// The image of exactly `name` in the bundle (null when none).
QImage namedImage(const QString& name)
{
    const auto path = Bundle::path(name);
    return path ? QImage(*path) : QImage();
}

} // namespace

// ---- the tile

StyleSelectionItem::StyleSelectionItem(StyleOption style, QImage thumbnail, bool isSelected,
                                       std::function<void()> action, QWidget* parent)
    : PaintedButton(QSize(64, 64), {}, parent), style_(std::move(style)), thumbnail_(std::move(thumbnail)),
      isSelected_(isSelected)
{
    setObjectName(QString::fromStdString("style:" + style_.id));
    // Set here rather than passed to the base, because paintFace() reads members that are built
    // after it.
    setPainter([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); });
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void StyleSelectionItem::setSelected(bool selected)
{
    // The screen calls this on every tile at each change of selection; only tiles whose state
    // differs are repainted.
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    update();
}

void StyleSelectionItem::paintFace(QPainter& p, const QRectF& frame)
{
    p.save();
    p.setClipRect(frame);
    if (!thumbnail_.isNull()) {
        const double dpr = devicePixelRatioF();
        const QSize pixels(int(std::lround(frame.width() * dpr)), int(std::lround(frame.height() * dpr)));
        // The scaled thumbnail is kept in device pixels and rebuilt only when the tile's size or
        // the screen's scale changes. A 64 tile at scale 1.5 needs 96 x 96: a 400 x 300 thumbnail
        // is scaled to 128 x 96, and 16 columns are cut from each side.
        if (filled_.size() != pixels) {
            const QImage scaled = thumbnail_.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            filled_ = scaled.copy((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2,
                                  pixels.width(), pixels.height());
        }
        p.drawImage(frame, filled_);
    } else {
        // "photo" (20) over the name (8, one line), spacing 4, white at 30 % on white at 5 %.
        p.fillRect(frame, white(0.05));
        const QFont font = style::systemFont(8);
        const QFontMetricsF metrics(font);
        const QString name = metrics.elidedText(QString::fromStdString(style_.name), Qt::ElideRight, frame.width());
        // Centres symbol, gap and text as one block. In a 64 tile with text 10 high the block is
        // 34 high and starts at 15, so the symbol is placed at 25 and the text starts at 39.
        const double top = frame.center().y() - (20 + 4 + metrics.height()) / 2;
        drawSymbol(p, QStringLiteral("photo"), 20, white(0.3), QPointF(frame.center().x(), top + 10));
        p.setFont(font);
        p.setPen(white(0.3));
        p.drawText(QRectF(frame.left(), top + 24, frame.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, name);
    }
    if (isSelected_) {
        p.fillRect(frame, white(0.3));
        drawSymbol(p, QStringLiteral("checkmark.circle.fill"), 24, Qt::white, frame.center());
    }
    p.restore();
    // Drawn after the restore, over picture and veil. The rectangle is inset by half the line
    // width so that the stroke stays inside the tile: 0.5 for the thin line, 1 for the thick one.
    const double line = isSelected_ ? 2 : 1;
    p.setPen(QPen(isSelected_ ? white(1) : white(0.2), line));
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRect(frame.adjusted(line / 2, line / 2, -line / 2, -line / 2));
}

// ---- the grid

class AiEdit_Style::Grid : public QWidget {
public:
    explicit Grid(AiEdit_Style& screen) : screen_(screen) {}

    // Square tiles as wide as their column; the content as high as its rows.
    void place(int width)
    {
        // At width 400 a tile is (400 - 40 - 36) / 4 = 81 wide, and tile 5 goes to row 1, column 1
        // at (113, 113). Thirteen tiles need (13 + 3) / 4 = 4 rows, so the content is 40 + 324 +
        // 36 = 400 high. The division drops a remainder, which stays as extra space at the right.
        // The floor of 10 keeps the side positive in a very narrow pane.
        const auto& tiles = screen_.tiles_;
        const int side = std::max(10, (width - 2 * kGridPadding - (kColumns - 1) * kGridSpacing) / kColumns);
        const int rows = (int(tiles.size()) + kColumns - 1) / kColumns;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const int row = int(i) / kColumns, col = int(i) % kColumns;
            tiles[i]->setFixedSize(side, side);
            tiles[i]->move(kGridPadding + col * (side + kGridSpacing), kGridPadding + row * (side + kGridSpacing));
        }
        setFixedSize(width, 2 * kGridPadding + rows * side + std::max(0, rows - 1) * kGridSpacing);
    }

private:
    AiEdit_Style& screen_;
};

// ---- the screen

const std::vector<StyleOption>& AiEdit_Style::styleOptions()
{
    // Built once, so references to it stay valid. The first entry is the choice when nothing is
    // stored. The ids are written to the user defaults, so changing one leaves a stored choice
    // that matches no tile. Ids are compared exactly, including case.
    static const std::vector<StyleOption> options = {
        {"pixar", "Pixar",
         "Convert into Pixar 3D animation style character with vibrant colors, smooth textures, and expressive facial "
         "features",
         "Pixar", "3D animated Pixar character style"},
        {"disney", "Disney",
         "Convert into classic Disney animation style character with traditional hand-drawn features, warm colors, and "
         "magical atmosphere",
         "Disney", "Classic Disney animation style"},
        {"Ghibli", "Ghibli", "Studio Ghibli style ", "Ghibli", "Studio Ghibli anime style"},
        {"Minecraft", "Minecraft", "Change to Minecraft style, persona character ", "Minecraft", "Minecraft style"},
        {"Angel", "Angel", "Change to 3d style, persona angel", "Angel", "3d style"},
        {"Toy Box", "Toy Box", "Change to 3d toy story style, in The acrylic box, keep a background, no text", "Toy_Box",
         "Toy Box style"},
        {"Toy Story", "Toy Story", "Change to Toy Story style, persona cowboy", "Toy_Story", "Toy Story style"},
        {"sticker", "Sticker",
         "Convert into cute sticker art style with kawaii features, pastel colors, and glossy sticker surface texture",
         "Sticker", "Cute sticker art style"},
        {"lego", "LEGO",
         "Transform into LEGO brick style character with blocky features, plastic texture, and interlocking brick "
         "construction",
         "LEGO", "LEGO brick style"},
        {"Cartoon", "Cartoon", "Change to Cartoon style, persona character ", "Cartoon", "Cartoon style"},
        {"sailorMoon", "Sailor Moon",
         "Transform into Sailor Moon anime style with large expressive eyes, flowing hair, and magical girl "
         "transformation aesthetics",
         "Sailor_Moon", "Sailor Moon anime style"},
        {"dragonBall", "Dragon Ball",
         "Convert into Dragon Ball anime style with spiky hair, bold outlines, and dynamic martial arts character design",
         "Dragon_Ball", "Dragon Ball anime style"},
        {"adventureTime", "Adventure Time",
         "Transform into Adventure Time cartoon style with simple geometric shapes, bright colors, and whimsical fantasy "
         "world design",
         "Adventure_Time", "Adventure Time cartoon style"},
    };
    return options;
}

AiEdit_Style::AiEdit_Style(ReplicateAPI::Options options)
    : AiFeatureScreen("style", {QStringLiteral("sparkles"), QStringLiteral("APPLY STYLE"), QStringLiteral("APPLYING..."),
                                QStringLiteral("변환에 실패했습니다.")}),
      replicateAPI_(std::make_shared<ReplicateAPI>(std::move(options)))
{
    setObjectName(QStringLiteral("AiEdit_Style"));
    // The handler covers both a click and a restored choice, so neither has to mark tiles itself.
    // The action area is refreshed as well because actionCondition() depends on the id.
    watches_.push_back(selectedStyleID.subscribeDropFirst([this](const std::string& id) {
        for (StyleSelectionItem* tile : tiles_)
            tile->setSelected(tile->style().id == id);
        updateActionArea();
    }));
    // The well takes its picture from the function given in makePhotoWell(), so a change needs
    // only a repaint. The well may not exist yet, hence the check.
    const auto refreshWell = [this](const auto&) {
        if (QWidget* well = photoWell())
            well->update();
    };
    watches_.push_back(defaultStyleImage.subscribeDropFirst(refreshWell));
    watches_.push_back(resultImage.subscribeDropFirst(refreshWell));
    watches_.push_back(originalImage.subscribeDropFirst(refreshWell));
}

AiEdit_Style::~AiEdit_Style() = default;

// Tries the name with ".jpg", then ".png", then bare, and takes the first that loads. A miss is
// cached as a null image too, so it is searched for and logged once, and the tile draws its
// fallback.
QImage AiEdit_Style::thumbnail(const std::string& name)
{
    if (const auto it = thumbnails_.find(name); it != thumbnails_.end())
        return it->second;
    const QString base = QString::fromStdString(name);
    QImage image;
    for (const QString& candidate : {base + ".jpg", base + ".png", base})
        if (!(image = namedImage(candidate)).isNull())
            break;
    if (image.isNull())
        log("Failed to load image: " + name);
    thumbnails_[name] = image;
    return image;
}

QWidget* AiEdit_Style::makeFeatureContent()
{
    grid_ = new QScrollArea;
    grid_->setObjectName(QStringLiteral("styleGrid"));
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pane's own fill shows through.
    grid_->setAttribute(Qt::WA_TranslucentBackground);
    grid_->viewport()->setAutoFillBackground(false);
    auto* content = new Grid(*this);
    // Each tile is a child of the content, which the scroll area owns after setWidget(); tiles_
    // only points to them. The style is captured by value for the click. If no id is set yet, no
    // tile starts out selected and the subscription marks one later.
    for (const StyleOption& style : styleOptions())
        tiles_.push_back(new StyleSelectionItem(style, thumbnail(style.thumbnailImage), style.id == selectedStyleID.value(),
                                                [this, style] { choose(style); }, content));
    grid_->setWidget(content);
    // Set after setWidget, which fills the content's background itself.
    content->setAutoFillBackground(false);
    // The content keeps the fixed size that Grid::place() gives it instead of being stretched to
    // the viewport.
    grid_->setWidgetResizable(false);
    // The content follows the pane's width.
    class WidthWatch : public QObject {
    public:
        // Parented to the scroll area, so it is deleted along with it.
        WidthWatch(QScrollArea* area, Grid* grid) : QObject(area), area_(area), grid_(grid) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Resize)
                grid_->place(area_->viewport()->width());
            // False lets the viewport handle the resize as usual.
            return false;
        }

    private:
        QScrollArea* area_;
        Grid* grid_;
    };
    grid_->viewport()->installEventFilter(new WidthWatch(grid_, content));
    return grid_;
}

QWidget* AiEdit_Style::makePhotoWell()
{
    QWidget* widget = AiFeatureScreen::makePhotoWell();
    // A well of another type is returned as the base made it. The function reads the three values
    // anew at each call, so it needs no copy of the picture to keep current.
    if (auto* well = qobject_cast<AiEditImagePreview*>(widget))
        well->setShownImage(
            [this]() -> std::optional<gpu::PlatformImage> {
                if (auto result = resultImage.value())
                    return result;
                if (auto photo = originalImage.value())
                    return photo;
                return defaultStyleImage.value();
            },
            AiEditImagePreview::quietLook());
    return widget;
}

// Only a photo of the user's own counts; the sample portrait in the well does not enable the
// action. Any non-empty id passes here, and makeRequest() checks it against the table.
bool AiEdit_Style::actionCondition() const
{
    return originalImage.value().has_value() && !selectedStyleID.value().empty();
}

void AiEdit_Style::choose(const StyleOption& style)
{
    // Setting the value runs the subscription, which moves the mark to the new tile; the store
    // below makes the choice last beyond this screen.
    selectedStyleID = style.id;
    UserDefaults::standard().set(kSelectedStyleKey, style.id);
}

void AiEdit_Style::appeared()
{
    loadSelectedStyle();
    loadDefaultImage();
}

void AiEdit_Style::loadSelectedStyle()
{
    // Unchecked against the table: an unknown id selects no tile and starts nothing.
    if (const auto stored = UserDefaults::standard().string(kSelectedStyleKey)) {
        selectedStyleID = *stored;
        return;
    }
    const std::string first = styleOptions().front().id;
    selectedStyleID = first;
    // The default is stored as well, so later visits take the branch above.
    UserDefaults::standard().set(kSelectedStyleKey, first);
}

void AiEdit_Style::loadDefaultImage()
{
    log("🔍 [DEBUG] style_origin 이미지 로드 시도...");
    // Here the bare name comes first, unlike in thumbnail(), and the first that loads ends the
    // search. If none does, defaultStyleImage is left as it was.
    for (const char* name : {"style_origin", "style_origin.jpg", "style_origin.png"}) {
        const QImage image = namedImage(QString::fromLatin1(name));
        if (!image.isNull()) {
            log(std::string("✅ [DEBUG] ") + name + " 이미지 로드 성공!");
            defaultStyleImage = gpu::PlatformImage(image);
            return;
        }
        log(std::string("❌ [DEBUG] ") + name + " 이미지 로드 실패");
    }
    log("❌ [DEBUG] 모든 style_origin 이미지 로드 실패");
}

web::ServiceTask::Call AiEdit_Style::makeRequest(const gpu::PlatformImage& photo)
{
    const std::string& id = selectedStyleID.value();
    // An empty call means there is no request to run, both here and for an id missing from the
    // table.
    if (id.empty())
        return {};
    const auto& options = styleOptions();
    const auto preset = std::find_if(options.begin(), options.end(), [&](const StyleOption& s) { return s.id == id; });
    if (preset == options.end())
        return {};
    // The preset is fixed now: another tile chosen meanwhile does not change this request.
    return [photo, style = *preset, api = replicateAPI_](std::stop_token stop) {
        log("🎨 [API] 스타일 변환 시작 - 스타일: " + style.name);
        auto result = api->transformImage(photo, style.prompt, ReplicateSpeedMode::juiced, kMaxSize, stop);
        if (result)
            log("✅ [API] 스타일 변환 완료!");
        else
            log("❌ [API] 스타일 변환 실패: " + web::describe(result.error()));
        return result;
    };
}

} // namespace kiplo
