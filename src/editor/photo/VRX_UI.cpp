/*
 * Runs the photo editor screen, whose widgets send changes to a view model and redraw from what it
 * publishes. The constructor creates the parts, then subscribes them to the model, so an edit, a
 * tab choice or a loaded photo reaches the screen through a published value and not through direct
 * calls between widgets. Picked photos are read on a worker and handed back to the main thread,
 * where a counter keeps a slow earlier load from replacing a later one. The closing host widget
 * gives the editor its size and turns Escape into a dismissal.
 */
#include "editor/photo/VRX_UI.h"

#include "editor/kit/EditorCompare.h"
#include "editor/kit/EditorPanelLayer.h"
#include "editor/kit/EditorScreen.h"
#include "editor/kit/EditorToolColumn.h"
#include "editor/kit/SaveFeedback.h"
#include "editor/kit/VRX_GestureView.h"
#include "editor/photo/PickedPhoto.h"
#include "editor/photo/VRXViewModel.h"
#include "engine/VRXEffectManager.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/MetalImageViewRepresentable.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/util/ViewUtils.h"

#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>
#include <utility>
#include <cstdio>

namespace kiplo {

namespace {


// The picture's layers: the processed picture, the original over it while comparing, and the
// label on top; every picture fills the stack.
void logPressing(bool pressing) { log(std::string("In progress: ") + (pressing ? "true" : "false") + "!"); }

} // namespace

// ---- VRXPreviewView

VRXPreviewView::VRXPreviewView(gpu::ImageView* previewView, QWidget* parent) : QWidget(parent), previewView_(previewView)
{
    // On the zoom container's black, with no ground of its own: an opaque widget there would keep
    // its old picture on the screen while the container moves it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reparenting gives this wrapper ownership under Qt's rules, so the picture view is deleted
    // with it and the pointer kept by the editor is only borrowed.
    previewView_->setParent(this);
    MetalImageViewRepresentable(previewView_).makeView();
    previewView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VRXPreviewView::resizeEvent(QResizeEvent*) { previewView_->setGeometry(rect()); }

// ---- VRX_UI

VRX_UI::VRX_UI(std::optional<gpu::Image> image, QWidget* parent)
    : VRX_UI(std::make_unique<VRXViewModel>(std::move(image)), parent)
{
}

// The model must not be null, as it is read at once. effectManager is declared before viewModel_
// and so is initialised first, while model still holds the object that the next initialiser moves
// away.
VRX_UI::VRX_UI(std::unique_ptr<VRXViewModel> model, QWidget* parent)
    : QWidget(parent), effectManager(model->effectManager), viewModel_(std::move(model))
{
    setObjectName(QStringLiteral("VRX_UI"));
    paintEditorBlack(this);
    // Both hooks get their defaults here and are read only at the moment of use, so a caller may
    // replace them after construction.
    dismiss = [this] { dismissEditorScreen(this); };
    presentPicker = [](QWidget* parent, std::function<void(std::vector<media::PickerResult>)> chosen) {
        media::PickerConfiguration configuration;
        configuration.filter = media::PickerFilter::images;
        configuration.selectionLimit = 1;
        media::PhotoPickerDialog::present(parent, configuration, std::move(chosen));
    };
    // The parts must exist before bind, whose handlers and closing refreshTabs call reach them
    // through the member pointers.
    build();
    bind();
}

VRX_UI::~VRX_UI()
{
    lifetime_.end();
    // Subscriptions end before the widgets are deleted, because their handlers call those widgets.
    // Left to the QWidget destructor, the children would outlive viewModel_, since members are
    // destroyed before the base class.
    subscriptions_.clear();
    // The parts hold bindings on the model: they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void VRX_UI::build()
{
    // The picture: the processed photo, the original over it while comparing, the label on top.
    auto* stack = new EditorLayerStack;
    content_ = stack;
    previewView_ = new gpu::ImageView;
    preview_ = new VRXPreviewView(previewView_, content_);
    originalPreviewView_ = new gpu::ImageView;
    originalPreview_ = new VRXPreviewView(originalPreviewView_, content_);
    originalPreview_->hide();
    originalLabel_ = new EditorOriginalLabel(content_);
    originalLabel_->hide();
    stack->label = originalLabel_;

    // The long press on the picture; watched before the container's own watch, which sees each
    // event first and leaves it to the picture.
    DragTrackerOptions pressOptions;
    pressOptions.threshold = kLongPressDistance;
    pressOptions.axis = DragAxis::free;
    pressOptions.longPressDuration = kLongPressDuration;
    DragHandlers press;
    auto pressEnded = [this] {
        // Movement and release both end a press, and movement can be reported many times. The
        // exchange lets the first of them through and turns the others back.
        if (!std::exchange(pressing_, false))
            return;
        logPressing(false);
        setShowingOriginal(false);
    };
    // The flag is set on any press, before it is known whether it will last. A short tap therefore
    // also runs pressEnded, where setShowingOriginal(false) finds nothing to change.
    press.pressed = [this](QPointF) {
        pressing_ = true;
        logPressing(true);
    };
    press.longPressed = [this](QPointF) {
        log("Long pressed!");
        setShowingOriginal(true);
    };
    press.translated = [pressEnded](QPointF) { pressEnded(); };
    press.released = [pressEnded](QPointF) { pressEnded(); };
    GestureWatcher::of(content_).trackDrags(pressOptions, std::move(press));
    gestureView_ = new VRX_GestureView(content_, this);

    // Choosing a tab only writes selectedCategory; the subscription in bind then marks the tab and
    // opens the panel. The two actions keep this order because photoButton and saveButton find
    // them by index 0 and 1.
    tools_ = new EditorToolColumn([this](VRXEffectCategory tab) { viewModel_->selectedCategory = tab; },
                                  {QStringLiteral("photo.badge.plus"), [this] { showingPhotoPicker = true; }},
                                  {QStringLiteral("square.and.arrow.down"), [this] { viewModel_->saveImage(); }},
                                  kToolsBottomPadding, this);

    auto* close = makeEditorCloseButton(kCloseSize, this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (dismiss)
            dismiss();
    });
    close_ = close;

    // Closing a panel takes the same road as choosing a tab: it clears selectedCategory, and the
    // subscription updates both the tab column and this layer.
    panelLayer_ = new EditorPanelLayer(effectManager, [this] { viewModel_->selectedCategory = std::nullopt; }, this);

    compare_ = new EditorCompareButton([this] { setShowingOriginal(true); }, [this] { setShowingOriginal(false); }, this);

    saveProgress_ = new SaveProgressOverlay(Binding<bool>::of(viewModel_->isSaving), this);
    saveResult_ = new SaveResultAlert(Binding<bool>::of(viewModel_->showSaveResult), std::nullopt, this);
}

void VRX_UI::bind()
{
    VRXViewModel& model = *viewModel_;
    model.currentImage
        .subscribe([this](const std::optional<gpu::Image>& image) { previewView_->setImage(image.value_or(gpu::Image())); })
        .store(subscriptions_);
    model.selectedCategory
        .subscribe([this](const std::optional<VRXEffectCategory>& tab) {
            tools_->setSelected(tab);
            panelLayer_->showTab(tab);
            // The compare button stays above the panel, the save overlays above everything.
            compare_->raise();
            // Each raise puts its widget on top of its siblings, so the order matters: the result
            // alert, raised last, ends above the progress overlay.
            saveProgress_->raise();
            saveResult_->raise();
        })
        .store(subscriptions_);
    model.saveError
        .subscribe([this](const std::optional<std::string>& error) {
            saveResult_->setError(error ? std::optional(QString::fromStdString(*error)) : std::nullopt);
        })
        .store(subscriptions_);
    model.renderContextRenewed
        .connect([this] {
            // The original's view is renewed too, although it is usually hidden, because the same
            // view is shown again at the next compare.
            const auto context = Kiplo_GpuContextHelper::shared().context();
            previewView_->setContext(context);
            originalPreviewView_->setContext(context);
        })
        .store(subscriptions_);
    // Every stored change may add or remove a tab's dot.
    followEffectChanges(effectManager, OwnerGuard(lifetime_), [this] { refreshTabs(); }).store(subscriptions_);
    // The flag serves as a request: the photo button and showEvent set it to true, and this
    // handler opens the picker. Dropping the first value keeps the initial state from counting as
    // a change, and a return to false does nothing here.
    showingPhotoPicker
        .subscribeDropFirst([this](const bool& showing) {
            if (showing)
                presentPickerNow();
        })
        .store(subscriptions_);
    refreshTabs();
}

QAbstractButton* VRX_UI::photoButton() const { return tools_->actionButton(0); }
QAbstractButton* VRX_UI::saveButton() const { return tools_->actionButton(1); }
QAbstractButton* VRX_UI::closeButton() const { return close_; }

// The change callback does not say which effect changed, so the dots of all categories are asked
// for again.
void VRX_UI::refreshTabs()
{
    for (VRXEffectCategory tab : allEffectCategories())
        tools_->setHasEffect(tab, viewModel_->hasEffect(tab));
}

void VRX_UI::setShowingOriginal(bool showing)
{
    // The compare button and the long press both end up here, so a repeated request for the
    // current state is ignored.
    if (showing == showingOriginal.value())
        return;
    showingOriginal = showing;
    const std::optional<gpu::Image> original = showing ? viewModel_->originalImage.value() : std::nullopt;
    // The picture is set before the view becomes visible, so an old one cannot flash up. On
    // hiding, an empty image takes the photo's place.
    originalPreviewView_->setImage(original.value_or(gpu::Image()));
    originalPreview_->setVisible(showing);
    originalLabel_->setVisible(showing);
    originalLabel_->raise();
}

void VRX_UI::layoutParts()
{
    const EditorLayout layout = layoutEditor(size(), EditorToolColumn::kWidth, tools_->naturalHeight(),
                                             {kRowSpacing, kTrailingPadding, kToolSpacing, kCloseSize, kLandscapeMinWidth});
    gestureView_->setGeometry(layout.picture);
    tools_->setGeometry(layout.tools);
    close_->move(layout.close);
    // Placed in the screen's coordinates and not in the picture's, so the button stays put while
    // the photo is zoomed or moved.
    compare_->move(EditorCompareButton::kInset, EditorCompareButton::kInset);
}

void VRX_UI::resizeEvent(QResizeEvent*) { layoutParts(); }

void VRX_UI::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and must not ask for a photo again.
    if (event->spontaneous())
        return;
    // Opened without a photo, the editor asks for one at once (once it is on screen).
    runOnMain(OwnerGuard(lifetime_), [this] {
        // Checked when the queued call runs, not when it is queued, as a photo may have arrived or
        // the editor may have been hidden in between.
        if (!viewModel_->originalImage.value() && isVisible())
            showingPhotoPicker = true;
    });
}

void VRX_UI::presentPickerNow()
{
    // A request made while a picker is open leaves the flag true, since that picker will still
    // answer. With no presenter nobody would answer, so the flag is put back here.
    if (pickerOpen_ || !presentPicker) {
        if (!pickerOpen_)
            showingPhotoPicker = false;
        return;
    }
    // Set before the call, because a presenter may answer at once; set afterwards, it would stay
    // true and block later requests. For the same reason a replacement presenter must call back on
    // cancel too, with an empty list.
    pickerOpen_ = true;
    presentPicker(this, OwnerGuard(lifetime_).guard([this](std::vector<media::PickerResult> picks) {
        pickerOpen_ = false;
        showingPhotoPicker = false;
        setSelectedAlbumMedia(std::move(picks));
    }));
}

void VRX_UI::setSelectedAlbumMedia(std::vector<media::PickerResult> picks)
{
    selectedAlbumMedia_ = std::move(picks);
    // A cancelled pick empties the stored selection but leaves the photo being edited as it is.
    if (!selectedAlbumMedia_.empty())
        loadPick(selectedAlbumMedia_.front());
}

void VRX_UI::loadPick(const media::PickerResult& pick)
{
    // Numbers this load so that its result can be matched later. If pick 2 starts while pick 1 is
    // still loading, picks_ is 2, and pick 1 is dropped when it ends with number 1.
    const std::uint64_t number = ++picks_;
    // The first function runs on a worker and captures copies instead of this, so it touches no
    // widget. The library is pinned here, on the calling thread, when the pick is made.
    runOnWorker(
        OwnerGuard(lifetime_),
        [pick, library = media::PhotoLibrary::pinned()]() -> Expected<std::pair<gpu::Image, media::PhotoOrigin>> {
            media::PhotoOrigin origin;
            Expected<QImage> read = readPickedPhoto(pick, *library, kMaxPickedPhotoPixels, &origin);
            if (!read)
                return unexpected(read.error());
            return std::pair(gpu::Image::fromQImage(*read, false), std::move(origin));
        },
        [this, number](Expected<std::pair<gpu::Image, media::PhotoOrigin>> photo) {
            // Counted ahead of the checks, so replaced and failed loads count as ended too.
            ++picksEnded_;
            if (number != picks_)
                return; // a newer pick is on its way
            // A failed load keeps the current photo; an earlier pick that it replaced is not
            // brought back.
            if (!photo) {
                log("❌ [VRX_UI] Photo not loaded: " + photo.error().message);
                return;
            }
            // The origin goes first, so whatever reacts to the new originalImage already finds the
            // origin that belongs to it.
            viewModel_->origin = photo->second;
            viewModel_->originalImage = photo->first;
        });
}

// ---- presentation

VRX_UI* VRX_UI::presentEditor(std::optional<gpu::Image> image)
{
    // Checked before the editor is created, so a null return leaves no widget behind.
    Navigator* navigator = Navigator::main();
    if (!navigator || !keyWindowRootViewController())
        return nullptr;
    auto* editor = new VRX_UI(std::move(image));
    // The host becomes the editor's parent, so the returned pointer is borrowed and lasts no
    // longer than the host.
    navigator->present(new DismissAwareHostingController(editor), QStringLiteral("KiploEditView_Photo"));
    return editor;
}

DismissAwareHostingController::DismissAwareHostingController(VRX_UI* rootView, QWidget* parent)
    : QWidget(parent), rootView_(rootView)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt hides a widget when its parent changes, hence the explicit show.
    rootView_->setParent(this);
    rootView_->show();
}

void DismissAwareHostingController::resizeEvent(QResizeEvent*) { rootView_->setGeometry(rect()); }

void DismissAwareHostingController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the saving check, so Escape pressed during a save stops here and does not
    // travel on to a parent widget.
    event->accept();
    if (rootView_->viewModel().isSaving.value())
        return; // the save takes every input
    if (rootView_->dismiss)
        rootView_->dismiss();
}

} // namespace kiplo
