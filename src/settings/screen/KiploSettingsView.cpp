/*
 * Runs the settings screen: two pages, the column of buttons beside or below them, and the host
 * that presents them. The stored tab index is the one source of truth: a tap only writes it, and
 * the key's observer calls refresh, which moves page opacities and cell selection. A change
 * written elsewhere takes the same path, but without animation. Each page's opacity is a
 * ClockValue that applyOpacity carries over to the widget. The host hands the view a dismiss
 * callback, which close runs at most once.
 */
#include "settings/screen/KiploSettingsView.h"

#include "core/settings/CameraSettings.h"
#include "core/settings/SettingsKeys.h"
#include "platform/KeyObserver.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Navigator.h"
#include "settings/screen/SettingsPages.h"
#include "settings/screen/SettingsStyle.h"
#include "simulation/simulator/CameraSimulator.h"
#include "ui/controls/PaintedButton.h"
#include "ui/util/UtilClass.h"
#include "ui/util/ViewAlpha.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace kiplo {

namespace st = settings_style;

// The symbol's name for a page; any type other than camera gets the gear.
QString icon(SettingMenuType type)
{
    return type == SettingMenuType::camera ? QStringLiteral("camera.fill") : QStringLiteral("gearshape.fill");
}

// ---- SettingMenuCell

SettingMenuCell::SettingMenuCell(const QString& icon, QWidget* parent)
    : PaintedButton(QSize(kSize, kSize), [this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent),
      icon_(icon),
      amount_(0, [this] { update(); })
{
}

SettingMenuCell::~SettingMenuCell() = default;

void SettingMenuCell::setSelected(bool selected, bool animated)
{
    // A repeated call leaves a glide under way alone: an unanimated refresh arriving midway to the
    // same state returns here instead of jumping to the end.
    if (selected == selected_ && amount_.target() == (selected ? 1.0 : 0.0))
        return;
    selected_ = selected;
    if (animated)
        amount_.animateTo(selected ? 1.0 : 0.0, AnimationCurve::easeInOut(kAnimationSeconds));
    else
        amount_.set(selected ? 1.0 : 0.0);
    update();
}

QRectF SettingMenuCell::dotRect() const
{
    // Follows the selection, not the glide: after an animated deselection this is empty at once,
    // while paintFace still draws the fading dot.
    if (!selected_)
        return {};
    return {kDotOffset, (height() - kDotSize) / 2, kDotSize, kDotSize};
}

void SettingMenuCell::paintFace(QPainter& p, const QRectF& frame) const
{
    const double amount = amount_.value();
    // One amount from 0 to 1 drives the whole look. Halfway, at 0.5, the fill is 0.04, the outline
    // 0.075, the symbol 0.8 and the dot 0.5.
    st::roundedBox(p, frame, st::white(0.08 * amount), st::white(0.15 * amount));
    drawSymbol(p, icon_, kSymbolSize, st::white(0.65 + 0.3 * amount), frame.center());
    if (amount > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(st::white(amount));
        p.drawEllipse(QRectF(kDotOffset, (height() - kDotSize) / 2, kDotSize, kDotSize));
    }
}

// ---- SettingIconButton

SettingIconButton::SettingIconButton(const QString& icon, QString weight, QWidget* parent)
    : PaintedButton(QSize(kSize, kSize), [this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent),
      icon_(icon),
      weight_(std::move(weight))
{
}

void SettingIconButton::paintFace(QPainter& p, const QRectF& frame) const
{
    // The fill doubles from 0.06 to 0.12 while the button is held down.
    st::roundedBox(p, frame, st::white(isDown() ? 0.12 : 0.06), st::white(0.1));
    drawSymbol(p, icon_, kSymbolSize, st::white(0.85), frame.center());
}

// ---- KiploSettingsView

KiploSettingsView::KiploSettingsView(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), dismiss_(std::move(dismiss))
{
    // Promises Qt that paintEvent covers every pixel, so nothing is cleared beforehand. The black
    // fill there must therefore keep covering the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    cameraPage_ = new CameraSettingsView(this);
    generalPage_ = new GeneralSettingsView(this);
    // The pages are made before these values because applyOpacity reaches for them, and the values
    // before the first refresh, which dereferences them.
    for (std::size_t i = 0; i < opacity_.size(); ++i)
        opacity_[i] = std::make_unique<ClockValue>(0, [this, i] { applyOpacity(int(i)); });

    aperture_ = new SettingIconButton(QStringLiteral("camera.aperture"), QStringLiteral("light"), this);
    connect(aperture_, &QAbstractButton::clicked, this, [this] { touchAperture(); });
    // The place in kSettingMenuTypes, the enum's number, the cell's index and the stored index are
    // all the same number. A new page must keep them equal, and the arrays of size 2 must grow
    // with it.
    for (std::size_t i = 0; i < kSettingMenuTypes.size(); ++i) {
        const SettingMenuType type = kSettingMenuTypes[i];
        cells_[i] = new SettingMenuCell(icon(type), this);
        connect(cells_[i], &QAbstractButton::clicked, this, [this, type] { selectTab(type); });
    }
    close_ = new SettingIconButton(QStringLiteral("xmark"), QStringLiteral("medium"), this);
    connect(close_, &QAbstractButton::clicked, this, [this] { close(); });
    for (QWidget*& separator : separators_)
        separator = new st::Divider(0.08, this);

    // tapping_ is read when the notice arrives, not when the observer is set up, so only a change
    // written by selectTab animates. The plain refresh after it shows the stored tab at once.
    watch_ = observeKey(this, settings_keys::kSelectedSettingIndex, [this] { refresh(tapping_); });
    refresh(false);
}

KiploSettingsView::~KiploSettingsView() = default;

std::int64_t KiploSettingsView::selectedIndex() const { return camera_settings::selectedSettingIndex(); }

void KiploSettingsView::selectTab(SettingMenuType type)
{
    // The flag is up only while the value is being stored; refresh is left to the observer and is
    // not called here.
    tapping_ = true;
    UserDefaults::standard().set(settings_keys::kSelectedSettingIndex, Value(std::int64_t(type)));
    tapping_ = false;
}

QWidget* KiploSettingsView::page(SettingMenuType type) const
{
    // The cast gives both branches the common type QWidget*, as the two page classes are unrelated
    // to each other.
    return type == SettingMenuType::camera ? static_cast<QWidget*>(cameraPage_) : generalPage_;
}

double KiploSettingsView::pageOpacity(SettingMenuType type) const { return opacity_[std::size_t(type)]->value(); }

SettingMenuCell* KiploSettingsView::menuCell(SettingMenuType type) const { return cells_[std::size_t(type)]; }

void KiploSettingsView::refresh(bool animated)
{
    // An index that matches neither page leaves both at opacity 0 and no cell selected.
    const std::int64_t selected = selectedIndex();
    for (std::size_t i = 0; i < kSettingMenuTypes.size(); ++i) {
        const bool shown = selected == std::int64_t(i);
        if (animated)
            opacity_[i]->animateTo(shown ? 1.0 : 0.0, AnimationCurve::easeInOut(kTabAnimationSeconds));
        else
            opacity_[i]->set(shown ? 1.0 : 0.0);
        // Brings the widget in line with the value now, without waiting for the clock's next step.
        applyOpacity(int(i));
        cells_[i]->setSelected(shown, animated);
        // The shown page lies above the other.
        if (shown)
            page(kSettingMenuTypes[i])->raise();
    }
}

void KiploSettingsView::applyOpacity(int index)
{
    setAlpha(page(kSettingMenuTypes[std::size_t(index)]), opacity_[std::size_t(index)]->value());
}

bool KiploSettingsView::isStacked() const
{
    // The width a page would get beside the column. At 800 × 600 it is 800 - 48 - 16 - 48 - 40 =
    // 648, not below 600 - 48 = 552, so the column stays at the side; at 600 × 800 it is 448
    // against 752, so the layout is stacked.
    const int beside = width() - kPageLeadingPadding - kSpacing - kColumnWidth - kColumnTrailingPadding;
    return beside < height() - 2 * kVerticalPadding;
}

QRect KiploSettingsView::pageArea() const
{
    if (isStacked()) {
        // The row of buttons and its gap come off the height: 600 × 800 gives 800 - 48 - 48 - 16 =
        // 688, and a page 568 wide at (16, 24). The lower bound of 0 keeps a tiny window from
        // yielding negative sizes.
        const int h = height() - 2 * kVerticalPadding - kColumnWidth - kSpacing;
        return {kSpacing, kVerticalPadding, std::max(0, width() - 2 * kSpacing), std::max(0, h)};
    }
    const int width = this->width() - kPageLeadingPadding - kSpacing - kColumnWidth - kColumnTrailingPadding;
    return {kPageLeadingPadding, kVerticalPadding, std::max(0, width), std::max(0, height() - 2 * kVerticalPadding)};
}

void KiploSettingsView::resizeEvent(QResizeEvent*)
{
    // The hidden page is laid out as well, so changing tabs needs no new layout.
    const QRect area = pageArea();
    cameraPage_->setGeometry(area);
    generalPage_->setGeometry(area);

    // The column: aperture, separator, the cells, separator, close, centred between its paddings
    // (stacked: the same as a row under the page, centred across the screen).
    const bool stacked = isStacked();
    // A separator takes 4 + 1 + 4 = 9 along the column.
    const int separator = 2 * kSeparatorPadding + 1;
    const int cells = int(cells_.size());
    // With two cells there are six items and so five gaps, which is cells + 3: 96 + 96 + 18 + 40 =
    // 250. An item added to the column must be counted here, or the centring shifts.
    const int content = 2 * SettingIconButton::kSize + cells * SettingMenuCell::kSize + 2 * separator
                        + (cells + 3) * kColumnSpacing;
    const int across = stacked ? height() - kVerticalPadding - kColumnWidth : width() - kColumnTrailingPadding - kColumnWidth;
    // In a side column 600 high the room is 552, so the first button starts at 24 + (552 - 250) /
    // 2 = 175.
    const int room = stacked ? width() : height() - 2 * kVerticalPadding;
    int along = (stacked ? 0 : kVerticalPadding) + std::max(0, (room - content) / 2);
    // A point `along` the column's direction, `across` fixed.
    const auto at = [&](int offset) { return stacked ? QPoint(along + offset, across) : QPoint(across, along + offset); };
    const auto line = [&](QWidget* divider) {
        const QPoint start = at(kSeparatorPadding);
        divider->setGeometry(stacked ? QRect(start, QSize(1, kColumnWidth)) : QRect(start, QSize(kColumnWidth, 1)));
    };
    // The helper at reads `along` by reference, so each advance below moves where the next at(0)
    // lands. The steps must follow the order the items appear in.
    aperture_->move(at(0));
    along += SettingIconButton::kSize + kColumnSpacing;
    line(separators_[0]);
    along += separator + kColumnSpacing;
    for (SettingMenuCell* cell : cells_) {
        cell->move(at(0));
        along += SettingMenuCell::kSize + kColumnSpacing;
    }
    line(separators_[1]);
    along += separator + kColumnSpacing;
    close_->move(at(0));
}

void KiploSettingsView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void KiploSettingsView::touchAperture()
{
    log("Aperture button tapped");
    // The simulator is created only after both checks, so none is left over when there is nowhere
    // to present it.
    QWidget* top = UtilClass::shared().topViewController();
    Navigator* navigator = Navigator::main();
    if (!top || !navigator)
        return;
    // Full screen over everything; the settings stay beneath it.
    navigator->present(new CameraSimulator());
}

void KiploSettingsView::close()
{
    if (closed_)
        return;
    // Set before the callback runs, so a second click or a call from within the dismissal does
    // nothing. It is not reset: a closed view stays closed, and present() makes a new one.
    closed_ = true;
    // The base class must be named below, since this class's own close hides it and would return
    // at the closed_ test.
    if (dismiss_)
        dismiss_();
    else
        QWidget::close();
}

// ---- KiploSettingsViewHostController

KiploSettingsViewHostController::KiploSettingsViewHostController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kScreenName));
    // The view is a child of this host, so the host outlives it and the captured pointer stays
    // good for as long as the view can call it.
    view_ = new KiploSettingsView([this] { dismissScreen(); }, this);
}

KiploSettingsViewHostController::~KiploSettingsViewHostController() = default;

bool KiploSettingsViewHostController::present()
{
    // The checks come before the screen is made, so a false answer leaves no widget behind.
    QWidget* top = UtilClass::shared().topViewController();
    Navigator* navigator = Navigator::main();
    if (!top || !navigator || !navigator->host())
        return false;
    auto* screen = new KiploSettingsViewHostController;
    navigator->present(screen, QString::fromLatin1(kScreenName));
    screen->fadeIn();
    return true;
}

KiploSettingsViewHostController* KiploSettingsViewHostController::presented()
{
    Navigator* navigator = Navigator::main();
    if (!navigator)
        return nullptr;
    // Found by type, not by name; with several presented, the first in the navigator's order is
    // answered.
    for (QWidget* screen : navigator->presentedScreens())
        if (auto* settings = qobject_cast<KiploSettingsViewHostController*>(screen))
            return settings;
    return nullptr;
}

// Before fadeIn has run there is no fade value, and the screen counts as fully visible.
double KiploSettingsViewHostController::fadeOpacity() const { return fade_ ? fade_->value() : 1.0; }

void KiploSettingsViewHostController::fadeIn()
{
    fade_ = std::make_unique<ClockValue>(0, [this] { setAlpha(this, fade_->value()); });
    // Makes the screen transparent right away, so it does not flash at full opacity before the
    // first step of the fade.
    setAlpha(this, 0);
    fade_->animateTo(1, AnimationCurve::easeInOut(kFadeSeconds));
}

void KiploSettingsViewHostController::resizeEvent(QResizeEvent*) { view_->setGeometry(rect()); }

void KiploSettingsViewHostController::dismissScreen()
{
    // Only a screen the navigator presents is given back to it; one shown any other way closes as
    // a plain widget.
    Navigator* navigator = Navigator::main();
    if (navigator && navigator->isPresented(this))
        navigator->dismiss(this);
    else
        QWidget::close();
}

} // namespace kiplo
