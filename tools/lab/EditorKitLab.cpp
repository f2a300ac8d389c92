// kiplo-lab editor-kit: the editors' shared pieces in one window, to try by hand: the seven tab
// buttons (the has-effect dot on Cinema and Print), a list of text cells over the step ruler in
// the panel card, the overlay textures in the rolling grid, a photo in the zoom container, and a
// button per feedback overlay. --show opens one overlay at once; --grab writes the window once it
// has settled (before a result card leaves) and ends.

#include "editor/kit/EditorPanel.h"
#include "editor/kit/SaveFeedback.h"
#include "editor/kit/TextureThumbnails.h"
#include "editor/kit/VRXEffectButton.h"
#include "editor/kit/VRX_GestureView.h"
#include "editor/kit/VideoExportProgressView.h"
#include "editor/kit/VisualEffectGridScrollView.h"
#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "lab/Lab.h"
#include "platform/Bundle.h"
#include "ui/controls/IntensityControl.h"
#include "ui/theme/KiploTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace kiplo::lab {

namespace {

// The photo fitted on black.
class PhotoView : public QWidget {
public:
    // Takes the picture by value and moves it in, so the view holds its own image handle for later
    // paints.
    explicit PhotoView(QImage photo) : photo_(std::move(photo)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A picture that failed to load leaves the area unpainted, which also keeps an empty size
        // out of the scaling below.
        if (photo_.isNull())
            return;
        // A 1600 x 1200 photo in a 400 x 400 view is fitted to 400 x 300 and drawn 50 below the
        // top edge.
        const QSizeF fitted = QSizeF(photo_.size()).scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), photo_);
    }

private:
    QImage photo_;
};

// Member order matters here. The window is declared first and therefore destroyed last, so the
// overlays, which are its children, are deleted by their own pointers before the window deletes
// the children it still has. The subscriptions in keep are declared last and go first, before the
// values and buttons they use.
struct KitWindow {
    QWidget window;
    Published<int> tab{0};
    Published<int> cell{2};
    Published<int> step{14};
    Published<int> texture{3};
    Published<bool> saving{false};
    Published<bool> showResult{false};
    std::unique_ptr<SaveProgressOverlay> progress;
    std::unique_ptr<SaveResultAlert> result;
    std::unique_ptr<VideoExportProgressView_UI> exporting;
    std::vector<VRXEffectButton*> tabs;
    VisualEffectGridScrollView* grid = nullptr;
    Cancellable thumbnailsLoaded;

    // Builds the three columns and then the overlays. The selection values already hold their
    // defaults, so the buttons and lists can read them while they are being made.
    KitWindow()
    {
        window.setWindowTitle("Kiplo — editor kit");
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(24, 24, 24));
        window.setPalette(pal);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);

        auto* tabColumn = new QVBoxLayout;
        tabColumn->setSpacing(0);
        for (VRXEffectCategory c : allEffectCategories()) {
            // Taken before the button is appended, so the index equals the button's position in
            // tabs, which the subscription below relies on.
            const int index = int(tabs.size());
            const bool dot = c == VRXEffectCategory::cinema || c == VRXEffectCategory::print;
            auto* button = new VRXEffectButton(c, index == tab.value(), [this, index] { tab = index; }, dot);
            tabs.push_back(button);
            tabColumn->addWidget(button);
        }
        tabColumn->addStretch();
        row->addLayout(tabColumn);
        // The first value is skipped because each button was already created with the right
        // selection. Later changes pass over all the buttons, which keeps exactly one selected.
        tab.subscribeDropFirst([this](const int& t) {
            for (size_t i = 0; i < tabs.size(); ++i)
                tabs[i]->setSelected(int(i) == t);
        }).store(keep);

        auto* middle = new QVBoxLayout;
        auto* zoom = new VRX_GestureView(new PhotoView(Bundle::image("RT_Leica.png")));
        middle->addWidget(zoom, 1);
        auto* buttons = new QHBoxLayout;
        const std::pair<const char*, std::function<void()>> actions[] = {
            {"Saving", [this] { showSaving(); }},
            {"Saved", [this] { showSaved(std::nullopt); }},
            {"Failed", [this] { showSaved(QString("The album could not be reached.")); }},
            {"Export 42%", [this] { showExport(0.42, false); }},
            {"Export done", [this] { showExport(1, true); }},
        };
        for (const auto& [title, action] : actions) {
            auto* b = new QPushButton(title);
            QObject::connect(b, &QPushButton::clicked, action);
            buttons->addWidget(b);
        }
        middle->addLayout(buttons);
        row->addLayout(middle, 1);

        auto* right = new QVBoxLayout;
        right->addWidget(makeListPanel(), 1);
        right->addWidget(makeGrid(), 1);
        auto* rightHolder = new QWidget;
        rightHolder->setLayout(right);
        rightHolder->setFixedWidth(240);
        row->addWidget(rightHolder);

        // Created after the columns, so these later children are stacked above them. Both overlays
        // follow a flag through a binding: showing one means setting its flag.
        progress = std::make_unique<SaveProgressOverlay>(Binding<bool>::of(saving), &window);
        result = std::make_unique<SaveResultAlert>(Binding<bool>::of(showResult), std::nullopt, &window);
    }

    QWidget* makeListPanel()
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        std::vector<LensEffectCell> cells;
        const char* names[] = {"Original", "DAY", "CINEMA", "NAGATIVE", "DICA", "POLAROID", "TEAL", "GLOW"};
        // The loop index is both the cell's tag and the value written on a tap. The closures read
        // the selection through this, so the cells follow later changes.
        for (int i = 0; i < int(std::size(names)); ++i)
            cells.push_back({names[i], i, [this] { return cell.value(); }, [this, i] { cell = i; }, 45,
                             editorTextCellStyle()});
        column->addWidget(makeEffectCellList(std::move(cells), cell), 1);
        column->addWidget(makeStepRuler(Binding<int>::of(step), [](double v) {
                              std::printf("ruler: %.2f\n", v);
                              // Flushed at once, so the values also appear while dragging when the
                              // output goes to a pipe.
                              std::fflush(stdout);
                          }).frame);
        return KiploEffectSettingView::effectPanelCard(content);
    }

    // Builds at most 24 cells; fewer names give fewer cells. The drawing closures read the current
    // selection on each paint, so a cell does not have to be rebuilt when the choice changes.
    QWidget* makeGrid()
    {
        std::vector<GridItem> items;
        const auto names = Kiplo_OverlaySelectView::allTextureNames();
        for (size_t i = 0; i < std::min<size_t>(names.size(), 24); ++i) {
            const std::string name = names[i];
            const int index = int(i);
            items.push_back({80, [this, name, index](QPainter& p, const QRectF& r) {
                                 const bool selected = texture.value() == index;
                                 // Moving the origin to the centre and back makes the cell shrink
                                 // around its middle. A 100 x 80 cell is drawn at 90 x 72 when
                                 // selected and at 80 x 64 otherwise.
                                 p.translate(r.center());
                                 p.scale(selected ? 0.9 : 0.8, selected ? 0.9 : 0.8);
                                 p.translate(-r.center());
                                 p.setOpacity(selected ? 1 : 0.7);
                                 QPainterPath shape;
                                 shape.addRoundedRect(r, 12, 12);
                                 p.setClipPath(shape);
                                 // Asks for twice the cell height, so a height of 80 requests 160.
                                 // The painter's scale does not change r, so selected and
                                 // unselected cells request the same size.
                                 const auto thumb = textureThumbnails().lookup(name, int(r.height() * 2));
                                 if (thumb.state == ThumbnailCache::State::ready) {
                                     // The picture covers the whole cell: a 200 x 100 thumbnail in
                                     // an 80 x 80 cell becomes 160 x 80, and the clip cuts 40 off
                                     // each side.
                                     const QSizeF fill = QSizeF(thumb.image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                                     p.drawImage(QRectF(r.center() - QPointF(fill.width() / 2, fill.height() / 2), fill),
                                                 thumb.image);
                                 } else {
                                     p.fillRect(r, KiploUITheme::background());
                                 }
                                 if (selected) {
                                     // The clip is still active and the pen is centred on its
                                     // edge, so only the inner half of the outline shows.
                                     p.setPen(QPen(Qt::white, 2));
                                     p.drawPath(shape);
                                 }
                             }});
        }
        grid = new VisualEffectGridScrollView(std::move(items), Binding<int>::of(texture),
                                              {GridColumn{10, 10}, GridColumn{10, 10}});
        QObject::connect(grid, &VisualEffectGridScrollView::itemTapped, [this](int i) { texture = i; });
        // Cells drawn with the plain background get their picture through this repaint. The grid
        // must be assigned first, and the connection is kept in a member so that it lasts as long
        // as the window.
        thumbnailsLoaded = textureThumbnails().loaded.connect([this] { grid->invalidateItems(); });
        return KiploEffectSettingView::effectPanelCard(grid);
    }

    // Imitates a save of 3 s by switching only the flag; a --grab picture is taken well within
    // that time.
    void showSaving()
    {
        saving = true;
        MainQueue::asyncAfter(3.0, [this] { saving = false; });
    }
    void showSaved(std::optional<QString> error)
    {
        // The error is set before the card is shown, so it opens with the right content. No error
        // means the save succeeded.
        result->setError(std::move(error));
        showResult = true;
    }
    void showExport(double progressValue, bool done)
    {
        // The close handler is called from within the view, so deleting the view is put off to the
        // main queue instead of happening during its own call. Opening another one replaces the
        // previous view.
        exporting = std::make_unique<VideoExportProgressView_UI>(
            progressValue, [this] { MainQueue::async([this] { exporting.reset(); }); }, done, &window);
        // A child made after its window is already visible stays hidden until it is shown
        // explicitly.
        exporting->show();
        exporting->raise();
    }

    std::vector<Cancellable> keep;
};

} // namespace

KIPLO_LAB_COMMAND(editorKit, "editor-kit", "[--show saving|saved|failed|export:F|export:done] [--grab OUT.png]",
                  "the editors' shared pieces: tab buttons, text cells over the ruler, the texture grid, the zoom "
                  "container and the save and export overlays")
{
    QStringList rest = args;
    const auto show = takeOption(rest, "--show");
    const auto grabPath = takeOption(rest, "--grab");
    if (!rest.isEmpty())
        return usageError("editor-kit");
    KitWindow kit;
    kit.window.resize(820, 760);
    kit.window.show();

    // Let the first layout and the thumbnails arrive before an overlay takes its backdrop.
    settle(grabPath ? 800 : 100);
    if (show) {
        // The exact "export:done" has to be tested before the "export:" prefix, which would
        // otherwise match it and read "done" as 0. For "export:0.42" the text after the seven
        // prefix characters gives 0.42.
        if (*show == "saving")
            kit.showSaving();
        else if (*show == "saved")
            kit.showSaved(std::nullopt);
        else if (*show == "failed")
            kit.showSaved(QString("The album could not be reached."));
        else if (*show == "export:done")
            kit.showExport(1, true);
        else if (show->startsWith("export:"))
            kit.showExport(show->mid(7).toDouble(), false);
        else
            return usageError("editor-kit");
    }
    if (!grabPath)
        return QApplication::exec();
    settle(900); // the cards have settled; a result card leaves only at 2 s
    // Grabbing the window includes its child overlays, so the opened card is part of the picture.
    const bool saved = kit.window.grab().save(*grabPath);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(*grabPath));
    return saved ? 0 : 1;
}

} // namespace kiplo::lab
