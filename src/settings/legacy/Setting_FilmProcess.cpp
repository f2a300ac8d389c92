/*
 * Runs a page that previews a recipe's effects on a sample photo, with the recipe list at its
 * right. A tap on a round button, or the random pick at setup, goes through changeSample to
 * updatePreview, which sets the before image, applies the recipe's effects in priority order and
 * passes the result to showAfter. Renders may finish late, so updatePreview raises
 * sampleGeneration_ and a result carrying an older number is dropped. The widgets are made in the
 * constructor but join the page only in setupIfNeeded, which also registers the page as the
 * current one.
 */
#include "settings/legacy/Setting_FilmProcess.h"

#include "gpu/ImageView.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"
#include "resources/RecipeNames.h"
#include "ui/controls/CommonButton.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/PresetImagePreview.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <random>

namespace kiplo {

namespace {


// Shared by all pages. The random source stays set when a page goes, while current turns null by
// itself when its page is deleted.
struct FilmProcessState {
    QPointer<Setting_FilmProcess> current;
    Setting_FilmProcess::RandomIndex random;
};

FilmProcessState& state()
{
    static SharedInstance<FilmProcessState> shared;
    return shared.get();
}

QString sampleName(int i) { return QString::fromStdString(resources::filmProcessSampleName(i)); }

// A round sample button: the photo filling a circle with a black edge of 2.
class SampleButton : public PaintedButton {
public:
    // The closure captures this while the base is being constructed, before image_ exists, so it
    // may only be called once construction is over. The tag is the sample's number, which
    // changeSample reads back.
    SampleButton(const QImage& image, int tag)
        : PaintedButton(QSize(Setting_FilmProcess::kSampleButtonSize, Setting_FilmProcess::kSampleButtonSize),
                        [this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }),
          image_(image)
    {
        setProperty("tag", tag);
    }

private:
    void paintFace(QPainter& p, const QRectF& frame) const
    {
        QPainterPath circle;
        // Drawn in by 1 so that the outline, 2 wide and centred on the path, stays inside the
        // frame.
        circle.addEllipse(frame.adjusted(1, 1, -1, -1));
        p.setClipPath(circle);
        // Scaled to cover the frame, then centred. A 300 by 200 photo in a 40 by 40 frame becomes
        // 60 by 40 and is drawn from x -10; the clip cuts off the sides.
        const QSizeF fill = image_.size().scaled(frame.size().toSize(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(QPointF((frame.width() - fill.width()) / 2, (frame.height() - fill.height()) / 2), fill), image_);
        // The clip must go before the outline is drawn, or it would cut away the pen's outer half.
        p.setClipping(false);
        p.setPen(QPen(Qt::black, 2));
        p.drawPath(circle);
    }

    QImage image_;
};

} // namespace

Setting_FilmProcess::Setting_FilmProcess(QWidget* parent) : SettingSubView(parent)
{
    preview = new PresetImagePreview;
    editViewWidget = new RecipeInfoListView;
    previewOnOffBtn = ImageButton::initWithImage(BundlePicture::image(QStringLiteral("beforeAfterBtn")));
    sampleImage = Bundle::image(sampleName(0));
    if (sampleImage.isNull()) {
        log(sampleName(0).toStdString() + " not found: a grey placeholder stands in");
        // Keeps sampleImage usable without the file; changeSample later replaces it only with a
        // photo that did load.
        sampleImage = QImage(resources::kFilmProcessSampleWidth, resources::kFilmProcessSampleHeight, QImage::Format_RGB32);
        sampleImage.fill(QColor(128, 128, 128));
    }
}

Setting_FilmProcess::~Setting_FilmProcess()
{
    // Another page may have registered itself since; its registration must not be cleared by this
    // one.
    if (filmProcessPageInstance() == this)
        setFilmProcessPageInstance(nullptr);
    // The widgets never placed on the page.
    for (QWidget* w : {static_cast<QWidget*>(preview), static_cast<QWidget*>(editViewWidget), static_cast<QWidget*>(previewOnOffBtn)})
        if (w && !w->parent())
            delete w;
}

BundlePicture Setting_FilmProcess::menuIcon() const { return BundlePicture::symbol(QStringLiteral("drop.fill")); }

Setting_FilmProcess* Setting_FilmProcess::current() { return state().current; }

void Setting_FilmProcess::setRandomSource(RandomIndex source) { state().random = std::move(source); }

void Setting_FilmProcess::setupIfNeeded()
{
    if (isSetup)
        return;
    state().current = this;
    setFilmProcessPageInstance(this);
    // Set before the closing resizeEvent call, which returns at once while the flag is false.
    isSetup = true;
    preview->setParent(this);
    editViewWidget->setParent(this);
    previewOnOffBtn->setParent(this);
    connect(previewOnOffBtn, &QAbstractButton::clicked, this, [this] { previewOnOffBtnTab(); });
    setupSampleButtons();
    pickRandomSample();
    // setParent leaves a widget hidden, and children added to a page already on screen are not
    // shown by themselves.
    for (QWidget* w : {static_cast<QWidget*>(preview), static_cast<QWidget*>(editViewWidget), static_cast<QWidget*>(previewOnOffBtn)})
        w->show();
    // Places the children now, as the page may already have its final size. The handler therefore
    // must not use its event, which is null here.
    resizeEvent(nullptr);
}

void Setting_FilmProcess::setupSampleButtons()
{
    buttonRow_ = new QWidget(this);
    buttonStackView = new QHBoxLayout(buttonRow_);
    buttonStackView->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kSampleCount; ++i) {
        const QImage image = Bundle::image(sampleName(i));
        if (image.isNull()) {
            log(sampleName(i).toStdString() + " not found.");
            // A sample that fails to load gets no button, so a button's position and its tag can
            // differ: with samples 0, 1 and 2 and 1 missing, the button at position 1 has tag 2.
            continue;
        }
        auto* button = new SampleButton(image, i);
        connect(button, &QAbstractButton::clicked, this, [this, button] { changeSample(button); });
        // Stretches go only between buttons, so the first and the last sit at the row's ends.
        if (!sampleImageButtons.empty())
            buttonStackView->addStretch(1);
        buttonStackView->addWidget(button);
        sampleImageButtons.push_back(button);
    }
    buttonRow_->show();
}

void Setting_FilmProcess::pickRandomSample()
{
    if (sampleImageButtons.empty())
        return;
    const int count = int(sampleImageButtons.size());
    int index = 0;
    if (state().random) {
        // The source may return any number: with 3 buttons, 7 becomes 2 and -1 becomes 0. The
        // index is a position among the buttons that loaded, not a sample number.
        index = std::clamp(state().random(count), 0, count - 1);
    } else {
        std::random_device device;
        index = std::uniform_int_distribution<int>(0, count - 1)(device);
    }
    changeSample(sampleImageButtons[std::size_t(index)]);
}

void Setting_FilmProcess::changeSample(QAbstractButton* button)
{
    if (!button)
        return;
    const int tag = button->property("tag").toInt();
    const QImage image = Bundle::image(sampleName(tag));
    if (image.isNull()) {
        log(sampleName(tag).toStdString() + " not found.");
        // The former sample, its tag and its preview stay as they are when the photo cannot be
        // loaded.
        return;
    }
    // Dropped so that updatePreview makes a new GPU image; otherwise it would go on using the
    // former sample's.
    sampleRenderImage_.reset();
    sampleImage = image;
    sampleTag = tag;
    updatePreview();
}

void Setting_FilmProcess::updatePreview()
{
    // Made once per sample, so later calls that only follow a change of the recipe reuse it.
    if (!sampleRenderImage_)
        sampleRenderImage_ = gpu::Image::fromQImage(sampleImage, true);
    preview->setBeforeImage(*sampleRenderImage_);
    std::vector<std::shared_ptr<Effector>> effects;
    if (editViewWidget->targetRecipe)
        effects = EffectRecipe::sortedByPriority(editViewWidget->targetRecipe->effectList);
    // Raised before the test for an empty list, so that removing the last effect also outdates a
    // render still under way. If render 4 is pending, this call takes 5 and the result of 4 is
    // ignored.
    const int generation = ++sampleGeneration_;
    if (effects.empty()) {
        // With no effects the sample itself is the result, shown directly without a render.
        showAfter(*sampleRenderImage_);
        return;
    }
    EffectRecipe::applyEffect(0, std::move(effects), std::make_shared<gpu::Image>(*sampleRenderImage_),
                              [owner = OwnerGuard(this), this, generation](const gpu::Image& result) {
                                  runOnMain(owner, [this, generation, result] {
                                      if (generation == sampleGeneration_)
                                          showAfter(result);
                                  });
                              });
}

void Setting_FilmProcess::showAfterImage(const gpu::Image& image)
{
    // From the recipe list's render, on any thread: shown on the interface thread while the page
    // lives and its sample is the one rendered.
    const int generation = sampleGeneration_;
    // The number is taken on arrival and compared again in the posted step, so a call to
    // updatePreview in between drops this image. It is not raised here, so a render begun by
    // updatePreview stays valid.
    runOnMain(this, [this, generation, image] {
        if (generation == sampleGeneration_)
            showAfter(image);
    });
}

void Setting_FilmProcess::showAfter(const gpu::Image& image)
{
    after_ = image;
    preview->afterImageView()->setImage(image);
    preview->update();
}

void Setting_FilmProcess::previewOnOffBtnTab() { preview->toggleSlideView(); }

void Setting_FilmProcess::resizeEvent(QResizeEvent*)
{
    // Before the setup the widgets are not yet children of the page, so there is nothing to place.
    if (!isSetup)
        return;
    const int w = width(), h = height();
    preview->setGeometry(0, 0, w / 2, h);
    // The list starts 10 right of the middle and ends 20 before the edge. A 1000 by 600 page gives
    // a preview 500 wide, a list at 510 that is 470 wide, and a button row at (15, 550), also 470
    // wide.
    editViewWidget->setGeometry(w / 2 + 10, 0, std::max(0, w - 20 - (w / 2 + 10)), h);
    previewOnOffBtn->setGeometry(15, 10, 40, 35);
    if (buttonRow_) {
        const int rowWidth = std::max(0, w / 2 - 30);
        buttonRow_->setGeometry((w / 2 - rowWidth) / 2, h - 10 - 40, rowWidth, 40);
        // The button row and the before/after button lie within the preview's area, so both are
        // raised above it.
        buttonRow_->raise();
    }
    previewOnOffBtn->raise();
}

} // namespace kiplo
