/*
 * Keeps the permission controls in step with the platform and reports once when all three
 * permissions are granted. refreshPermissionStates() fills states_, and updateControls() turns
 * them into models for both layouts; a button press asks the platform or opens the settings, and
 * the result comes back through another refresh. Becoming visible runs appear(), which starts the
 * fade, refreshes and schedules polling; hiding the page or switching layout runs disappear(),
 * which cancels the pending start and the timer. onScreen_ keeps the two paired, and
 * isTransitioning_ lets the completion through once.
 */
#include "onboarding/PermissionsPageView.h"

#include "onboarding/PermissionViews.h"
#include "platform/Bundle.h"
#include "platform/Configuration.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/Permissions.h"
#include "ui/controls/Animation.h"
#include "ui/controls/FillViews.h"
#include "ui/style/ViewStyle.h"
#include "ui/util/ScrollIndicator.h"
#include "ui/theme/KiploTheme.h"

#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>

namespace kiplo {

using namespace style;

namespace {

// Fixed texts for one permission: rowTitle and reason go to the portrait row, itemTitle to the
// landscape item, and icon to both.
struct PermissionEntry {
    PermissionKind kind;
    const char* icon;
    const char* rowTitle;
    const char* reason;
    const char* itemTitle;
};

// Always in this order: camera, microphone, photo library.
constexpr std::array<PermissionEntry, 3> kPermissions{{
    {PermissionKind::camera, "camera", "Camera", "To capture photos", "CAMERA"},
    {PermissionKind::microphone, "mic", "Microphone", "To record videos with sound", "MICROPHONE"},
    {PermissionKind::photoLibrary, "photo", "Photo Library", "To save your captures", "PHOTOS"},
}};

// These three are in seconds, unlike the fade's duration, which is converted to milliseconds for
// Qt.
constexpr double kPollingDelay = 3.0;
constexpr double kPollingInterval = 0.5;
constexpr double kCompletionDelay = 0.5;

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setStyleSheet("color: " + css(colour) + ";");
    return l;
}

// A frameless, see-through frame that scrolls `content` only when the page is smaller than the
// content's minimum size; otherwise the content fills it.
QScrollArea* scrollingFrame(QWidget* content, QWidget* parent)
{
    auto* frame = new QScrollArea(parent);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFocusPolicy(Qt::NoFocus);
    // Lets the content follow the viewport's size down to its own minimum, where scrolling takes
    // over.
    frame->setWidgetResizable(true);
    frame->setAttribute(Qt::WA_TranslucentBackground);
    frame->viewport()->setAutoFillBackground(false);
    // The selector keeps the rule to the scroll area; a bare declaration would pass down to the
    // labels and buttons inside.
    frame->setStyleSheet("QScrollArea { background: transparent; }");
    useThinScrollIndicator(frame);
    // The frame takes ownership and reparents the content, so the layout widget is no longer a
    // direct child of the page.
    frame->setWidget(content);
    content->setAutoFillBackground(false); // after setWidget(), which switches it on
    return frame;
}

// The product logo fitted in its frame keeping its proportions, scaled about its centre and
// faded. A missing image leaves the frame empty.
class LogoView : public QWidget {
public:
    LogoView(int side, QWidget* parent) : QWidget(parent), image_(Bundle::image("KiploIconImg"))
    {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setLook(double scale, double opacity)
    {
        scale_ = scale;
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // This also keeps the divisions below from a zero width or height.
        if (image_.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(opacity_);
        // The smaller ratio makes the whole image fit. A 200 by 100 image in a 120 square gives
        // min(0.6, 1.2) = 0.6, so 120 by 60; at scale 0.8 it is drawn 96 by 48 around the centre.
        const double fit = std::min(double(width()) / image_.width(), double(height()) / image_.height());
        const QSizeF fitted = QSizeF(image_.size()) * (fit * scale_);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(QRectF(rect()).center());
        p.drawImage(target, image_);
    }

private:
    QImage image_;
    // These match the page's initial logoScale_ and viewOpacity_, so the logo starts small and
    // invisible.
    double scale_ = 0.8;
    double opacity_ = 0;
};

} // namespace

// The order of the steps matters. updateControls() uses the note, the rows, the items and the
// settings button, so it runs after all of them are built, and the first layout is chosen only
// once both frames exist.
PermissionsPageView::PermissionsPageView(std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), onComplete_(std::move(onComplete)), states_(PermissionStates::read()),
      fade_(new QVariantAnimation(this))
{
    setObjectName("PermissionsPageView");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    settingsNote_ = textLabel(
        Bundle::localizedString("Kiplo cannot open your system's privacy settings. Allow access to the camera, "
                                "microphone and photos there, then come back to Kiplo."),
        systemFont(12, QFont::Light), white(0.7), this);
    settingsNote_->setWordWrap(true);
    settingsNote_->setContentsMargins(30, 0, 30, 16);
    settingsNote_->hide();
    outer->addWidget(settingsNote_);

    // Both layouts sit in the page; only the current one is shown, so the hidden one takes no
    // room. A window smaller than the shown layout scrolls it instead of crushing it.
    buildPortrait();
    buildLandscape();
    portraitFrame_ = scrollingFrame(portrait_, this);
    landscapeFrame_ = scrollingFrame(landscape_, this);
    // The note was added first, so inserting at 0 and 1 puts the frames above it. Their stretch
    // gives the shown frame the height the note leaves over.
    outer->insertWidget(0, portraitFrame_, 1);
    outer->insertWidget(1, landscapeFrame_, 1);
    updateControls();
    // No size class is known at this point, so this picks portrait; the first resize event may
    // switch it.
    current_ = isLandscape() ? landscape_ : portrait_;
    frameOf(current_ == portrait_ ? landscape_ : portrait_)->hide();

    // One ease-out animation moves both values from where they are to 1.0.
    const AnimationCurve fadeIn = AnimationCurve::easeOut(0.6);
    fade_->setDuration(int(fadeIn.duration * 1000));
    fade_->setEasingCurve(fadeIn.curve());
    // The animated value is progress from 0 to 1, not the opacity itself, so the same animation
    // can start from other values held in fadeFrom_.
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        // From the initial opacity 0 and scale 0.8, t = 0.5 gives 0.5 and 0.9. A fade restarted at
        // opacity 0.5 has 0.75 at the same point.
        viewOpacity_ = fadeFrom_.first + (1.0 - fadeFrom_.first) * t;
        logoScale_ = fadeFrom_.second + (1.0 - fadeFrom_.second) * t;
        applyAnimatedValues();
    });
    // Applies the initial values now, so the blocks are already transparent when the page is first
    // drawn.
    applyAnimatedValues();
}

PermissionsPageView::~PermissionsPageView()
{
    // The timer and the pending start both call back into this page, so neither may stay active
    // after it.
    stopStatusPolling();
    if (pendingStart_)
        pendingStart_->cancel();
}

// Builds the stacked layout and registers its parts: the logo in logos_, the blocks that fade in
// fading_, the rows in rows_. The OPEN SETTINGS button exists only here.
void PermissionsPageView::buildPortrait()
{
    portrait_ = new QWidget(this);
    portrait_->setObjectName("portraitLayout");
    auto* v = new QVBoxLayout(portrait_);
    v->setContentsMargins(0, 0, 0, 40);
    v->setSpacing(30);
    v->addStretch(1);

    auto* logoBox = new QWidget(portrait_);
    auto* logoLayout = new QVBoxLayout(logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 20);
    auto* logo = new LogoView(120, logoBox);
    logoLayout->addWidget(logo, 0, Qt::AlignHCenter);
    // Logos stay out of fading_ because they paint their own opacity along with the scale; an
    // opacity effect on top would fade them twice.
    logos_.push_back(logo);
    v->addWidget(logoBox, 0, Qt::AlignHCenter);

    auto* titleBlock = new QWidget(portrait_);
    auto* t = new QVBoxLayout(titleBlock);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(12);
    t->addWidget(textLabel(Bundle::localizedString("KIPLO"), KiploViewTheme::font(32), white(), titleBlock));
    t->addWidget(textLabel(Bundle::localizedString("35MM FILM CAMERA"), systemFont(12, QFont::Light, 2), white(0.5),
                           titleBlock));
    fading_.push_back(titleBlock);
    v->addWidget(titleBlock, 0, Qt::AlignHCenter);

    auto* rowsBlock = new QWidget(portrait_);
    auto* r = new QVBoxLayout(rowsBlock);
    r->setContentsMargins(40, 0, 40, 0);
    r->setSpacing(20);
    for (std::size_t i = 0; i < kPermissions.size(); ++i) {
        // The models stay empty until the constructor calls updateControls().
        rows_[i] = new PermissionRowView({}, rowsBlock);
        r->addWidget(rows_[i]);
    }
    fading_.push_back(rowsBlock);
    v->addWidget(rowsBlock);
    // This stretch and the one above the logo share the spare height, which centres the main block
    // and keeps the settings button near the bottom.
    v->addStretch(1);

    auto* settings = new FillButton(Bundle::localizedString("OPEN SETTINGS"), portrait_);
    settings->setObjectName("openSettingsButton");
    settings->setFont(tracked(KiploViewTheme::font(12), 1));
    settings->setCursor(Qt::PointingHandCursor);
    settings->setFocusPolicy(Qt::NoFocus);
    settings->setLook(white(0.15), white(), 4, QMargins(30, 12, 30, 12));
    settingsButton_ = settings;
    connect(settingsButton_, &QPushButton::clicked, this, [this] { openAppSettings(); });
    fading_.push_back(settingsButton_);
    v->addWidget(settingsButton_, 0, Qt::AlignHCenter);

}

// Builds the two-column layout, with logo and caption beside the items. It has no separate
// settings button; a denied item's own button leads there through requestFor().
void PermissionsPageView::buildLandscape()
{
    landscape_ = new QWidget(this);
    landscape_->setObjectName("landscapeLayout");
    auto* h = new QHBoxLayout(landscape_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(80);
    h->addStretch(1);

    auto* brand = new QVBoxLayout;
    brand->setSpacing(20);
    brand->addStretch(1);
    auto* logo = new LogoView(80, landscape_);
    logos_.push_back(logo);
    brand->addWidget(logo, 0, Qt::AlignHCenter);
    auto* caption = new QWidget(landscape_);
    auto* c = new QVBoxLayout(caption);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    auto* rule = new QWidget(caption);
    rule->setFixedSize(40, 1);
    rule->setStyleSheet("background: " + css(white(0.2)) + ";");
    c->addWidget(rule, 0, Qt::AlignHCenter);
    c->addWidget(textLabel(Bundle::localizedString("35MM FILM CAMERA"), systemFont(10, QFont::Light, 2.5), white(0.5),
                           caption));
    fading_.push_back(caption);
    brand->addWidget(caption, 0, Qt::AlignHCenter);
    brand->addStretch(1);
    h->addLayout(brand);

    auto* column = new QVBoxLayout;
    column->setSpacing(28);
    auto* itemsBlock = new QWidget(landscape_);
    auto* items = new QHBoxLayout(itemsBlock);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(36);
    for (std::size_t i = 0; i < kPermissions.size(); ++i) {
        items_[i] = new PermissionItemView({}, itemsBlock);
        items->addWidget(items_[i], 0, Qt::AlignVCenter);
    }
    fading_.push_back(itemsBlock);
    column->addWidget(itemsBlock, 0, Qt::AlignCenter);
    h->addLayout(column);
    h->addStretch(1);

}

// Pushes viewOpacity_ and logoScale_ into the widgets of both layouts, so a switch in mid-fade
// shows the same values.
void PermissionsPageView::applyAnimatedValues()
{
    const double opacity = viewOpacity_;
    for (QWidget* w : fading_) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (!effect) {
            // Made on the first call and reused afterwards. The widget owns its effect and can
            // hold only one, so another effect set on these blocks would replace this one.
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
    for (QWidget* w : logos_)
        static_cast<LogoView*>(w)->setLook(logoScale_, opacity);
}


// False during the delay before the first poll, when only pendingStart_ exists.
bool PermissionsPageView::isPolling() const { return permissionCheckTimer_ && permissionCheckTimer_->isValid(); }

QWidget* PermissionsPageView::currentLayout() const { return current_; }

// ---- states and controls

void PermissionsPageView::refreshPermissionStates()
{
    // Runs on appearing, on each poll and after a request is answered. Repeating it with unchanged
    // states is cheap, because setModel() redraws a control only when its look differs.
    states_ = PermissionStates::read();
    updateControls();
}

// Feeds the hidden layout as well as the shown one, so both are up to date when the layout
// switches.
void PermissionsPageView::updateControls()
{
    // The three arrays must keep the order of kPermissions, because one index picks from all of
    // them. Swapping two entries would show one permission's state beside another's title.
    const std::array<bool, 3> granted{PermissionStates::cameraGranted(states_.camera),
                                      PermissionStates::microphoneGranted(states_.microphone),
                                      PermissionStates::photoGranted(states_.photo)};
    const std::array<int, 3> raw{states_.camera, states_.microphone, states_.photo};
    const std::array<std::function<void()>, 3> actions{[this] { requestCameraAccess(); },
                                                       [this] { requestMicrophoneAccess(); },
                                                       [this] { requestPhotoAccess(); }};
    for (std::size_t i = 0; i < kPermissions.size(); ++i) {
        const auto& p = kPermissions[i];
        // Restricted is neither granted nor denied here, so such a control shows the CONTINUE
        // button.
        const bool denied = raw[i] == PermissionStatus::denied;
        rows_[i]->setModel({p.icon, p.rowTitle, p.reason, granted[i], denied, actions[i]});
        // The item view draws no reason line, so its description is left empty.
        items_[i]->setModel({p.icon, p.itemTitle, {}, granted[i], denied, actions[i]});
    }
    settingsButton_->setVisible(hasDeniedPermission());
    // The note on the settings only matters while something is still refused.
    const bool refused = std::any_of(raw.begin(), raw.end(), [](int s) {
        // Restricted counts here, although it doesn't show the settings button, because pressing a
        // restricted control also goes through openAppSettings() and can bring up the note.
        return s == PermissionStatus::denied || s == PermissionStatus::restricted;
    });
    if (!refused)
        settingsNote_->hide();
}

// ---- requests

namespace {
// Decides by the status of the last refresh, not a fresh read. Denied and restricted lead to the
// settings; other statuses, such as not determined, go to the platform as a request.
void requestFor(PermissionsPageView* page, PermissionKind kind, int stored)
{
    if (stored == PermissionStatus::denied || stored == PermissionStatus::restricted) {
        page->openAppSettings();
        return;
    }
    // The answer only triggers a refresh: the page learns the result from the states.
    const OwnerGuard owner(page);
    Permissions::shared().request(kind, [page, owner](int) {
        // The refresh changes widgets, which Qt allows only on the GUI thread, hence the hop. The
        // guard goes along because the page may be gone by the time the user answers.
        runOnMain(owner, [page] { page->refreshPermissionStates(); });
    });
}
} // namespace

void PermissionsPageView::requestCameraAccess() { requestFor(this, PermissionKind::camera, states_.camera); }
void PermissionsPageView::requestMicrophoneAccess() { requestFor(this, PermissionKind::microphone, states_.microphone); }
void PermissionsPageView::requestPhotoAccess() { requestFor(this, PermissionKind::photoLibrary, states_.photo); }

// Ends at the note in three cases: no address is configured, the address is unusable, or the
// desktop reports that it couldn't open it.
void PermissionsPageView::openAppSettings()
{
    const auto configured = Configuration::value(settingsUrlKey);
    const QUrl url = configured ? QUrl(QString::fromStdString(*configured)) : QUrl();
    // QUrl accepts a relative address such as "settings/privacy" as valid, so the scheme is
    // checked as well.
    if (!url.isValid() || url.scheme().isEmpty()) {
        showSettingsNote();
        return;
    }
    Desktop::openUrl(url.toString(), OwnerGuard(this).guard([this](bool opened) {
        if (!opened)
            showSettingsNote();
    }));
}

// updateControls() hides the note again once no permission is denied or restricted.
void PermissionsPageView::showSettingsNote() { settingsNote_->show(); }

// ---- appearing and polling

void PermissionsPageView::handleAppear()
{
    // The fade is stopped before its current values are taken as the new starting point. An
    // interrupted fade therefore goes on from where it stood, and a finished one runs from 1.0 to
    // 1.0 with no visible change.
    fade_->stop();
    fadeFrom_ = {viewOpacity_, logoScale_};
    fade_->start();
    refreshPermissionStates();
    scheduleStatusPolling();
}

// Clears the running timer and the earlier pending start first, so repeated calls restart the
// delay instead of adding a second poll.
void PermissionsPageView::scheduleStatusPolling()
{
    stopStatusPolling();
    if (pendingStart_)
        pendingStart_->cancel();
    pendingStart_ = std::make_shared<DispatchWorkItem>(OwnerGuard(this).guard([this] { startStatusPolling(); }));
    MainQueue::asyncAfter(kPollingDelay, pendingStart_);
}

void PermissionsPageView::startStatusPolling()
{
    // This method is public and also runs after a delay, so it checks for itself that the page is
    // still on screen.
    if (!onScreen_)
        return;
    stopStatusPolling();
    permissionCheckTimer_ = Timer::scheduled(kPollingInterval, true, [owner = OwnerGuard(this), this](Timer& t) {
        // The timer can outlast the page, so the guard is asked before any member is touched; a
        // timer without its page ends itself.
        if (owner.alive())
            checkPermissions();
        else
            t.invalidate();
    });
}

void PermissionsPageView::checkPermissions()
{
    refreshPermissionStates();
    // The refresh above comes first, so the controls show the final check mark even on the tick
    // that completes. isTransitioning_ isn't reset afterwards, which is what limits onComplete_ to
    // one call.
    if (!allPermissionsGranted() || isTransitioning_)
        return;
    isTransitioning_ = true;
    stopStatusPolling();
    // The delay leaves the completed controls visible for a moment before the callback runs.
    runOnMainAfter(this, kCompletionDelay, [this] {
        if (onComplete_)
            onComplete_();
    });
}

void PermissionsPageView::stopStatusPolling()
{
    // Invalidating comes before the reset, since letting go of the pointer only gives up this
    // page's share of the timer.
    if (permissionCheckTimer_)
        permissionCheckTimer_->invalidate();
    permissionCheckTimer_.reset();
}

// A second call without disappear() in between does nothing, so the fade and the polling delay
// aren't restarted.
void PermissionsPageView::appear()
{
    if (onScreen_)
        return;
    onScreen_ = true;
    handleAppear();
}

void PermissionsPageView::disappear()
{
    if (!onScreen_)
        return;
    onScreen_ = false;
    // A page hidden within its first 3.0 s has no timer yet, only this pending start.
    if (pendingStart_)
        pendingStart_->cancel();
    stopStatusPolling();
}

// ---- layout choice

std::optional<SizeClass> PermissionsPageView::verticalSizeClass() const
{
    // A class set from outside wins over the one derived from the size. With neither set the
    // result is empty, which isLandscape() treats as portrait.
    return environmentSizeClass_ ? environmentSizeClass_ : derivedSizeClass_;
}

// Passing an empty value gives the choice back to the page's own size.
void PermissionsPageView::setVerticalSizeClass(std::optional<SizeClass> sizeClass)
{
    environmentSizeClass_ = sizeClass;
    updateLayoutChoice();
}

void PermissionsPageView::updateLayoutChoice()
{
    QWidget* wanted = isLandscape() ? landscape_ : portrait_;
    // Resizing within the same layout must stop here; otherwise dragging the window edge would
    // keep restarting the polling delay.
    if (current_ == wanted)
        return;
    // Remembered now because disappear() clears onScreen_. A hidden page only swaps its frames and
    // waits for its next show event to appear.
    const bool wasOnScreen = onScreen_;
    disappear();
    frameOf(current_)->hide();
    current_ = wanted;
    frameOf(current_)->show();
    if (wasOnScreen)
        appear();
}

void PermissionsPageView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Minimising and restoring the window is not a disappear and appear of the page.
    if (!e->spontaneous())
        appear();
}

void PermissionsPageView::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Likewise, minimising the window leaves polling running.
    if (!e->spontaneous())
        disappear();
}

void PermissionsPageView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const QSize s = e->size();
    // 800 by 500 is compact; 900 by 700 is too tall and 400 by 500 isn't wider than high, so both
    // are regular. A height of exactly 600 is regular too.
    derivedSizeClass_ = (s.width() > s.height() && s.height() < 600) ? SizeClass::compact : SizeClass::regular;
    updateLayoutChoice();
}

} // namespace kiplo
