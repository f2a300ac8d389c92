/*
 * Shows a recipe's effects as a scrolling column of cards with strength bars, and turns a drag on
 * a bar into a stored strength and a new preview. The bar changes its ratio and reports it to its
 * card, which writes the effector's radius, saves it and calls renderFilmProcessPage. That runs
 * the recipe's chain over the live page's sample image and hands the result to the page. A
 * registry behind a mutex holds the page and the number of the newest render, so late results are
 * dropped. The page has to be set there before a render does anything.
 */
#include "effects/classic/RecipeInfoListView.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CommonButton.h"
#include "ui/controls/DragTracker.h"
#include "ui/theme/FilmRoll_Theme.h"
#include "ui/theme/KiploTheme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace kiplo {

namespace {

// ---- the live page and the renders it was asked for

struct FilmProcessRegistry {
    // Guards both fields below, since renders are numbered and answered through them.
    std::mutex mutex;
    // Not owned. It has to be set back to null before the page is destroyed, because a pending
    // render looks it up and calls it when its result arrives.
    FilmProcessPage* page = nullptr;
    // The number of the latest render; a result of an earlier one is dropped.
    std::uint64_t latestRender = 0;
};

FilmProcessRegistry& registry()
{
    static SharedInstance<FilmProcessRegistry> shared;
    return shared.get();
}

constexpr double kDragThreshold = 10;
// The bar.
constexpr double kTrackHeight = 6;
constexpr double kBarRadius = 2;
const QSizeF kHandle(8, 24);
constexpr double kHandleBorder = 2;
// The card.
constexpr double kLeftWidth = 60;
constexpr double kRightLeading = 72;
constexpr double kRightTrailing = 5;
constexpr double kThumbSide = 60;
constexpr double kThumbRadius = 8;
constexpr double kNameTop = 12;
constexpr double kBarTop = 25;
constexpr double kPercentTop = 10;
constexpr double kLabelHeight = 20;
// The list.
constexpr double kSideMargin = 10;
constexpr double kLineSpacing = 10;
// A card's share of the view height: 400 high gives cards of 100.
constexpr double kRowShare = 0.25;

QLabel* makeLabel(QWidget* parent, const QString& text, const QFont& font, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    // Presses go through the text to the widget beneath, so a label doesn't swallow a drag that
    // starts on it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// The lock covers only the read of the pointer; the page must stay alive for as long as the caller
// uses it.
FilmProcessPage* filmProcessPageInstance()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.page;
}

void setFilmProcessPageInstance(FilmProcessPage* page)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.page = page;
}

void renderFilmProcessPage()
{
    FilmProcessPage* page = filmProcessPageInstance();
    if (!page)
        return;
    const std::optional<gpu::Image> sample = page->sampleRenderImage();
    if (!sample)
        return;
    // Numbered only once there is a sample to render, so a call that ends early doesn't cancel a
    // pending result. The beauty effector answers later, so renders can overlap: if number 5 is
    // issued while 4 is still running, 4 finds a newer number and is dropped.
    std::uint64_t release = 0;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        release = ++r.latestRender;
    }
    // Holds the number but not the page: the page may have been replaced or cleared by the time
    // the chain answers, so it is looked up again then.
    auto show = [release](const gpu::Image& image) {
        auto& r = registry();
        FilmProcessPage* live = nullptr;
        {
            std::lock_guard lock(r.mutex);
            if (release != r.latestRender)
                return; // a newer change is on its way
            live = r.page;
        }
        // Called after the lock is released, because the mutex isn't recursive and the page may
        // come back to the registry from here.
        if (live)
            live->showAfterImage(image);
    };
    RecipeInfoListView* list = page->editView();
    std::vector<std::shared_ptr<Effector>> effects;
    // A page without a list or a recipe leaves this empty, and the sample is then shown as it is.
    if (list && list->targetRecipe)
        effects = EffectRecipe::sortedByPriority(list->targetRecipe->effectList);
    if (effects.empty()) {
        show(*sample);
        return;
    }
    EffectRecipe::applyEffect(0, std::move(effects), std::make_shared<gpu::Image>(*sample), show);
}

// ---- EffectGageBar

EffectGageBar::EffectGageBar(QWidget* parent) : QWidget(parent)
{
    DragTrackerOptions options;
    options.threshold = kDragThreshold;
    options.axis = DragAxis::horizontal;
    DragHandlers handlers;
    // The changed handler gets the travel since the press, while panChanged takes steps: totals of
    // 12 and 15 become 12 and 3. Without the reset here, the next drag would first jump back by
    // the previous total.
    handlers.pressed = [this](QPointF) { lastTranslation_ = 0; };
    handlers.changed = [this](double t) {
        panChanged(t - lastTranslation_);
        lastTranslation_ = t;
    };
    handlers.ended = [this](double) { panEnded(); };
    drag_ = GestureWatcher::of(this).trackDrags(options, handlers);
}

EffectGageBar::~EffectGageBar() = default;

EffectGageBarDelegate* EffectGageBar::delegate() const { return delegate_.get(); }

void EffectGageBar::setDelegate(EffectGageBarDelegate* delegate) { delegate_.set(delegate); }

// The frames are computed from currentRatio while painting, so a repaint is enough. Code that
// assigns currentRatio directly has to call this for the change to show.
void EffectGageBar::applyRatio() { update(); }

QRectF EffectGageBar::backgroundBarFrame() const
{
    return QRectF(0, height() / 2.0 - kTrackHeight / 2, width(), kTrackHeight);
}

QRectF EffectGageBar::ratioBarFrame() const
{
    const QRectF track = backgroundBarFrame();
    // A NaN or an infinity would give an unusable rectangle, so it draws as an empty bar.
    const double ratio = std::isfinite(currentRatio) ? currentRatio : 0;
    return QRectF(track.left(), track.top(), std::max(0.0, track.width() * ratio), kTrackHeight);
}

QRectF EffectGageBar::sliderBarFrame() const
{
    const double w = backgroundBarFrame().width();
    const double ratio = std::isfinite(currentRatio) ? currentRatio : 0;
    // The handle rides the filled part's end, held within the track.
    const double offset = std::max(0.0, std::min(w, w * ratio)) - w * ratio;
    // At ratio 1.2 on a track 200 wide, the filled part ends at 240, the offset is -40 and the
    // handle's centre stays at 200. Between 0 and 1 the offset is zero.
    const double x = ratioBarFrame().right() + offset;
    return QRectF(x - kHandle.width() / 2, height() / 2.0 - kHandle.height() / 2, kHandle.width(), kHandle.height());
}

void EffectGageBar::panChanged(double dx)
{
    const double w = backgroundBarFrame().width();
    // Without a width there is nothing to divide by, and the ratio keeps its value.
    if (w <= 0)
        return;
    // Steps start from the handle and not from the pointer, so pressing elsewhere on the bar
    // doesn't make it jump. With a width of 200 and ratio 0.5, a step of 20 moves the centre from
    // 100 to 120, which is 0.6. Clamping each step also lets the handle turn back at once after
    // the pointer has overshot an end.
    const double centre = sliderBarFrame().center().x();
    currentRatio = std::clamp((dx + centre) / w, 0.0, 1.0);
    applyRatio();
    // Otherwise the one report comes from panEnded, which spares a save and a render per step.
    if (!isTouchEndCallMode)
        report();
}

void EffectGageBar::panEnded()
{
    if (isTouchEndCallMode)
        report();
}

void EffectGageBar::report()
{
    if (auto* d = delegate())
        d->effectGageBar(*this, currentRatio);
}

void EffectGageBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FilmRoll_Theme::surfaceDark());
    p.drawRoundedRect(backgroundBarFrame(), kBarRadius, kBarRadius);
    p.setBrush(Qt::white);
    const QRectF filled = ratioBarFrame();
    if (filled.width() > 0)
        p.drawRoundedRect(filled, kBarRadius, kBarRadius);
    // The handle with its black edge inside its frame.
    QPainterPath handle;
    const QRectF bar = sliderBarFrame();
    handle.addRoundedRect(bar, kBarRadius, kBarRadius);
    p.fillPath(handle, Qt::black);
    QPainterPath face;
    // Insetting by 2 on each side leaves a white face of 4 by 20 in the black handle of 8 by 24.
    face.addRoundedRect(bar.adjusted(kHandleBorder, kHandleBorder, -kHandleBorder, -kHandleBorder), 1, 1);
    p.fillPath(face, Qt::white);
}

// ---- RecipeInfoListViewCell

RecipeInfoListViewCell::RecipeInfoListViewCell(QWidget* parent)
    : QWidget(parent),
      leftView_(new QWidget(this)),
      rightView_(new QWidget(this)),
      infoThumView_(new BundleImageView({}, leftView_)),
      stepLabel_(makeLabel(this, QStringLiteral("1"), FilmRoll_Theme::lightFont(11), Qt::AlignCenter)),
      firstLabel_(makeLabel(rightView_, QStringLiteral("Effect 1"), KiploViewTheme::font(12), Qt::AlignLeft)),
      percentLabel_(makeLabel(rightView_, QStringLiteral("100%"), KiploViewTheme::font(12), Qt::AlignRight | Qt::AlignVCenter)),
      secondLabel_(makeLabel(rightView_, QStringLiteral("Effect 2"), KiploViewTheme::font(16), Qt::AlignLeft | Qt::AlignVCenter)),
      effectGageBar_(new EffectGageBar(rightView_))
{
    infoThumView_->setFill(FilmRoll_Theme::surfaceDark(), kThumbRadius);
    infoThumView_->setFillMode(BundleImageView::FillMode::aspectFill);
    // Kept by the card but not placed: the step number of the effect.
    stepLabel_->hide();
    // Carries the effect's type name but has no size, so it doesn't show.
    firstLabel_->resize(0, 0);
}

RecipeInfoListViewCell::~RecipeInfoListViewCell() = default;

// 0.537 is cut to 0.53 and shown as 53%. As a float, 0.53 times 100 is slightly under 53, so the
// last step rounds; truncating would show 52%.
QString RecipeInfoListViewCell::percentText(double radius)
{
    if (!std::isfinite(radius))
        return QStringLiteral("0%");
    // Hundredths as the strength is stored (a product a hair below a whole number counts as it).
    return QString::number(std::lround(double(Effector::savedValue(float(radius))) * 100)) + QLatin1Char('%');
}

// Also called with a null event by configure and effectGageBar, because the percent label's place
// depends on its text; the event must therefore not be read here.
void RecipeInfoListViewCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double h = height();
    leftView_->setGeometry(0, 0, int(kLeftWidth), int(h));
    infoThumView_->setGeometry(QRectF(0, h / 2 - kThumbSide / 2, kThumbSide, kThumbSide).toAlignedRect());
    const double rightWidth = std::max(0.0, width() - kRightLeading - kRightTrailing);
    rightView_->setGeometry(QRectF(kRightLeading, 0, rightWidth, h).toAlignedRect());
    secondLabel_->setGeometry(QRectF(0, kNameTop, rightWidth, kLabelHeight).toAlignedRect());
    // The bar widget takes all the height below 25, which gives a far larger drag area than the
    // track of 6. In a card of 100 it is 75 high, with the track centred at 62.5.
    effectGageBar_->setGeometry(QRectF(0, kBarTop, rightWidth, std::max(0.0, h - kBarTop)).toAlignedRect());
    const double percentWidth = percentLabel_->sizeHint().width();
    // The right edge stays fixed and the left one moves with the text width, as from 5% to 100%.
    percentLabel_->setGeometry(QRectF(rightWidth - percentWidth, kPercentTop, percentWidth, kLabelHeight).toAlignedRect());
}

void RecipeInfoListViewCell::configure(std::shared_ptr<EffectRecipe> recipe, std::shared_ptr<Effector> effect, int index)
{
    targetRecipe = std::move(recipe);
    targetEffect = std::move(effect);
    currentIndex = index;
    if (!targetEffect)
        return;
    firstLabel_->setText(QString::fromStdString(targetEffect->type.name));
    secondLabel_->setText(QString::fromStdString(targetEffect->name));
    const double radius = double(targetEffect->radius);
    // Assigned without a report, so filling a card neither saves a strength nor starts a render.
    effectGageBar_->currentRatio = std::isfinite(radius) ? std::clamp(radius, 0.0, 1.0) : 0.0;
    effectGageBar_->applyRatio();
    stepLabel_->setText(QStringLiteral("#") + QString::number(index + 1));
    percentLabel_->setText(percentText(radius));
    // An icon set on the effector itself wins over the one of its type.
    const std::string thumbnail = !targetEffect->thumnail.empty() ? targetEffect->thumnail : targetEffect->type.thumnail;
    infoThumView_->setImage(QString::fromStdString(thumbnail));
    effectGageBar_->setDelegate(this);
    resizeEvent(nullptr);
}

void RecipeInfoListViewCell::effectGageBar(EffectGageBar&, double ratio)
{
    log("effectGageBar(_ gageBar: EffectGageBar, didChangeRatio");
    if (targetEffect) {
        // The radius has to be written before the render below, which reads it through the shared
        // effectors. For a ratio of 0.537, the effector's key gets 0.53, the recipe's key 0.54 and
        // the label reads 53%.
        targetEffect->radius = float(ratio);
        targetEffect->saveRadius();
        if (targetRecipe)
            EffectRecipe::saveIntensity(*targetRecipe, *targetEffect, float(ratio));
    }
    renderFilmProcessPage();
    percentLabel_->setText(percentText(ratio));
    resizeEvent(nullptr);
}

// ---- RecipeInfoListView

RecipeInfoListView::RecipeInfoListView(QWidget* parent)
    : ScrollingCellsView(parent),
      targetRecipe(std::make_shared<EffectRecipe>(EffectRecipe::makeDefault())),
      resetbutton_(new CommonButton(QStringLiteral("Reset"))),
      collectionView_(new QWidget(this))
{
    setupView();
}

RecipeInfoListView::~RecipeInfoListView()
{
    // The button belongs to whoever placed it; unplaced, it is the list's.
    if (!resetbutton_->parent())
        delete resetbutton_;
}

void RecipeInfoListView::setupView()
{
    log("RecipeInfoListView setupView");
    // With the list as context, the connection ends with the list even if the button lives on
    // elsewhere.
    connect(resetbutton_, &QAbstractButton::clicked, this, [this] { handleReset(); });
    // Sized before the cards are made, because itemSize takes its row height from this view.
    collectionView_->setGeometry(rect());
    reloadData();
}

void RecipeInfoListView::setTargetRecipe(std::shared_ptr<EffectRecipe> recipe)
{
    // Replacing the recipe pointer alone would leave the cards on the old effectors; reloadData
    // binds them to the new ones.
    targetRecipe = std::move(recipe);
    reloadData();
}

QSizeF RecipeInfoListView::itemSize() const
{
    return QSizeF(std::max(0.0, width() - 2 * kSideMargin), collectionView_->height() * kRowShare);
}

double RecipeInfoListView::contentHeight() const
{
    // Five cards of 100 need 540: 500 plus four gaps of 10. The test for zero keeps an empty list
    // from getting a height of -10.
    const double n = double(cells_.size());
    return n > 0 ? n * itemSize().height() + (n - 1) * kLineSpacing : 0;
}

void RecipeInfoListView::handleReset()
{
    if (!targetRecipe)
        return;
    const auto& effects = targetRecipe->effectList;
    // Effects and defaults pair by index, and effects beyond the shorter list keep their strength.
    for (std::size_t i = 0; i < effects.size() && i < targetRecipe->defaultRadius.size(); ++i) {
        if (!effects[i])
            continue;
        effects[i]->radius = targetRecipe->defaultRadius[i];
        EffectRecipe::saveIntensity(*targetRecipe, *effects[i], effects[i]->radius);
    }
    reloadData();
}

void RecipeInfoListView::reloadData()
{
    // Existing cards are reused and only the difference is created or deleted; without a recipe
    // they all go.
    const std::size_t count = targetRecipe ? targetRecipe->effectList.size() : 0;
    while (cells_.size() > count) {
        delete cells_.back();
        cells_.pop_back();
    }
    while (cells_.size() < count) {
        auto* cell = new RecipeInfoListViewCell(collectionView_);
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        cells_.push_back(cell);
    }
    for (std::size_t i = 0; i < count; ++i)
        cells_[i]->configure(targetRecipe, targetRecipe->effectList[i], int(i));
    relayout();
}

void RecipeInfoListView::layoutCells()
{
    collectionView_->setGeometry(rect());
    const QSizeF size = itemSize();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // With cards of 100 and a scroll offset of 30, the card at index 2 lies at 2 × 110 - 30 =
        // 190.
        const double y = double(i) * (size.height() + kLineSpacing) - scrollOffset();
        cells_[i]->setGeometry(QRectF(QPointF(kSideMargin, y), size).toAlignedRect());
    }
}

void RecipeInfoListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cards are a quarter of the view high: sized anew, then held within the content.
    collectionView_->setGeometry(rect());
    relayout();
}

} // namespace kiplo
