#include "classic/portrait/PortraitDials.h"

#include "platform/Bundle.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/FeedbackGenerators.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace kiplo {

// {cell image, item along, across inset, minimum scale, box insets, background top, first label}
const PortraitDialStyle PortraitDialStyle::aperture{"portrait_sliderIcon.png", 30, 10, 0.9, 8, 24, 20, "f 21.0"};
const PortraitDialStyle PortraitDialStyle::effect{"portrait_slider_circle.png", 20, 0, 0.6, 14, 28, 30, "0.0"};

namespace {

// A bundle image stretched over the view (scale to fill).
class StretchedImage : public QWidget {
public:
    StretchedImage(const QString& name, QWidget* parent) : QWidget(parent), name_(name)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(name);
        image_ = decodeBundlePicture(BundlePicture::image(name));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), image_);
    }

private:
    QString name_;
    QImage image_;
};

// The value box: black, a white hairline border, corners of 2.
class ValueBox : public QWidget {
public:
    explicit ValueBox(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("valueBox"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 0.5));
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 2, 2);
    }
};

// A strip item: the tick at its natural size, centred and clipped to the cell.
class DialCell : public PagerViewCell {
public:
    explicit DialCell(QWidget* parent = nullptr) : PagerViewCell(parent) {}
    void setTick(const QString& name)
    {
        if (tick_.isNull() || imageView()->imageName() != name) {
            tick_ = decodeBundlePicture(BundlePicture::image(name));
            imageView()->setImage(name);
        }
        layoutContent();
    }

protected:
    void layoutContent() override
    {
        PagerViewCell::layoutContent();
        if (tick_.isNull())
            return;
        const QSize natural = tick_.size().boundedTo(contentView()->size());
        imageView()->setGeometry((contentView()->width() - natural.width()) / 2,
                                 (contentView()->height() - natural.height()) / 2, natural.width(), natural.height());
    }

private:
    QImage tick_;
};

} // namespace

PortraitDial::PortraitDial(const PortraitDialStyle& style, QWidget* parent)
    : QWidget(parent), style_(style), label_(new QLabel(this))
{
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(Bundle::font("DINAlternate-Bold", 12));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(pal);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shown in the value box once it is built.
    label_->hide();
}

PortraitDial::~PortraitDial()
{
    lifetime_.end();
    if (pagerView_) {
        pagerView_->dataSource = nullptr;
        pagerView_->delegate = nullptr;
    }
}

void PortraitDial::setup()
{
    data.clear();
    for (int i = 1; i <= stepCount + 1; ++i)
        data.push_back(double(i));
    runOnMainAfter(lifetime_, kBuildDelay, [this] { buildViews(); });
    label_->setText(QString::fromUtf8(style_.initialLabel));
}

void PortraitDial::buildViews()
{
    if (pagerView_) {
        pagerView_->dataSource = nullptr;
        pagerView_->delegate = nullptr;
        delete pagerView_;
    }
    delete background_;
    delete valueBox_;
    // From back to front: the background, the strip, the value box with its label.
    background_ = new StretchedImage(backgroundImage(), this);
    pagerView_ = new PagerView(this);
    pagerView_->setScrollDirection(PagerScrollDirection::vertical);
    pagerView_->setInteritemSpacing(kSpacing);
    pagerView_->setTransformer(PagerViewTransformer{PagerViewTransformer::Type::linear, style_.minimumScale, kMinimumAlpha});
    pagerView_->setDecelerationDistance(PagerView::automaticDistance);
    pagerView_->registerCell("cell", [] { return new DialCell; });
    valueBox_ = new ValueBox(this);
    label_->setParent(valueBox_);
    layoutViews();
    pagerView_->dataSource = this;
    pagerView_->reloadData();
    // The strip starts at its lowest item, which is no selection yet: the delegate comes after.
    pagerView_->scrollToItem(pagerIndex(0), false);
    pagerView_->delegate = this;
    background_->show();
    pagerView_->show();
    valueBox_->show();
    label_->show();
}

void PortraitDial::layoutViews()
{
    if (!pagerView_)
        return;
    const double w = width(), h = height();
    background_->setGeometry(0, int(style_.backgroundTop), int(w), int(std::max(0.0, h - 2 * style_.backgroundTop)));
    pagerView_->setGeometry(rect());
    pagerView_->setItemSize(QSizeF(std::max(1.0, w - style_.itemAcrossInset), style_.itemAlong));
    const double boxW = std::max(0.0, w - style_.boxInsetWidth), boxH = std::max(0.0, w - style_.boxInsetHeight);
    valueBox_->setGeometry(int((w - boxW) / 2), int((h - boxH) / 2), int(boxW), int(boxH));
    label_->setGeometry(5, 5, std::max(0, int(boxW) - 10), std::max(0, int(boxH) - 10));
}

void PortraitDial::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void PortraitDial::changeFromValue(float value)
{
    if (!pagerView_)
        return;
    for (int i = 0; i < itemCount(); ++i) {
        if (valueOf(i) != value)
            continue;
        // Set first: the strip's move then finds the item selected and reports nothing.
        currentIndex = i;
        label_->setText(labelText(i));
        pagerView_->scrollToItem(pagerIndex(i), false);
        return;
    }
}

void PortraitDial::selectIndex(int index)
{
    if (index == currentIndex || index < 0 || index >= itemCount())
        return;
    currentIndex = index;
    label_->setText(labelText(index));
    Kiplo_HapticManager::shared().lightImpactGenerator.impactOccurred();
    report(index);
}

int PortraitDial::numberOfItems(PagerView&) { return itemCount(); }

PagerViewCell* PortraitDial::cellForItem(PagerView& pager, int index)
{
    PagerViewCell* cell = pager.dequeueReusableCell(QStringLiteral("cell"), index);
    if (auto* dial = dynamic_cast<DialCell*>(cell))
        dial->setTick(QString::fromUtf8(style_.cellImage));
    return cell;
}

void PortraitDial::didSelectItem(PagerView& pager, int index)
{
    pager.deselectItem(index, true);
    pager.scrollToItem(index, true);
    selectIndex(pagerIndex(index));
}

void PortraitDial::didScroll(PagerView& pager)
{
    // Followed under the finger only: a glide goes to the item its start already selected (the
    // drag's target, a wheel notch, a clicked item), and passing the items on its way would tick
    // them back and forth.
    if (!pager.isDragging())
        return;
    const int index = pagerIndex(pager.currentIndex());
    if (index == currentIndex)
        return;
    // A fling from the last items to the first is not followed on its way; its end is.
    if (currentIndex > itemCount() - 5 && index < 5)
        return;
    selectIndex(index);
}

void PortraitDial::willEndDragging(PagerView&, int targetIndex) { selectIndex(pagerIndex(targetIndex)); }

// ---- the twins

ApertureSlider::ApertureSlider(QWidget* parent) : PortraitDial(PortraitDialStyle::aperture, parent)
{
    setObjectName(QStringLiteral("ApertureSlider"));
    setup();
}

QString ApertureSlider::labelText(int index) const
{
    std::vector<double> descending = data;
    std::sort(descending.rbegin(), descending.rend());
    if (index < 0 || index >= int(descending.size()))
        return label()->text();
    return QStringLiteral("f ") + QString::number(descending[std::size_t(index)], 'f', 1);
}

void ApertureSlider::report(int index)
{
    if (delegate)
        delegate->apertureValueChanged(valueOf(index));
}

PortraitEffectSlider::PortraitEffectSlider(QWidget* parent) : PortraitDial(PortraitDialStyle::effect, parent)
{
    setObjectName(QStringLiteral("PortraitEffectSlider"));
    setup();
}

QString PortraitEffectSlider::labelText(int index) const
{
    return QString::number(double(float(index) * 0.5f), 'f', 1);
}

QString PortraitEffectSlider::backgroundImage() const
{
    return QString::fromUtf8(sliderMode == "blend" ? "portrait_slider_bg3.png" : "portrait_slider_bg2.png");
}

void PortraitEffectSlider::report(int index)
{
    if (!delegate)
        return;
    if (sliderMode == "blend")
        delegate->blendValueChanged(valueOf(index));
    else
        delegate->beautyValueChanged(valueOf(index));
}

} // namespace kiplo
