/*
 * Lays out a settings row through stored closures, and gives setting items their shared base with
 * a title-only row. A resize runs the layout steps and then places the overflowing children; a
 * move, a change of parent or a show or hide places only the overflowing ones, because as siblings
 * of the row they do not follow it by themselves. Items resolve their icon and title once, at
 * construction, and subclasses build their labels with makeTitleLabel.
 */
#include "settings/legacy/SettingItem.h"

#include "platform/Bundle.h"
#include "ui/controls/ClockValue.h"
#include "ui/theme/DinAlternateFonts.h"
#include "ui/util/ViewAlpha.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace kiplo {

// ---- SettingRowView

struct SettingRowView::Overflowing {
    // Weak, because the row's parent may delete the view before the row goes.
    QPointer<QWidget> view;
    Frame frame;
};

SettingRowView::SettingRowView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

SettingRowView::~SettingRowView()
{
    // Views still parented to the row are left to the QWidget destructor; those living beside it
    // would otherwise stay behind in the parent.
    for (const Overflowing& o : overflowing_)
        if (o.view && o.view->parent() != this)
            delete o.view;
}

void SettingRowView::addLayout(Layout layout)
{
    layouts_.push_back(std::move(layout));
    // Run at once with the present size, so the children are placed even if no resize follows.
    layouts_.back()(size());
}

void SettingRowView::addOverflowing(QWidget* child, Frame frame)
{
    overflowing_.push_back({child, std::move(frame)});
    placeOverflowing();
}

void SettingRowView::layOut()
{
    for (const Layout& layout : layouts_)
        layout(size());
    placeOverflowing();
}

void SettingRowView::placeOverflowing()
{
    QWidget* home = parentWidget() ? parentWidget() : this;
    for (const Overflowing& o : overflowing_) {
        if (!o.view)
            continue;
        // Only on a change of home: setParent hides the widget, and raising it on each pass would
        // keep disturbing the stacking order.
        if (o.view->parentWidget() != home) {
            o.view->setParent(home);
            o.view->raise();
        }
        QRect frame = o.frame(size());
        // The closure answers in the row's coordinates, while a sibling is placed in the parent's.
        // A frame at (10, 40) in a row at (0, 95) goes to (10, 135).
        if (home != this)
            frame.translate(pos());
        o.view->setGeometry(frame);
        // Inside the row, Qt hides the view along with it. Beside it, the row's own hidden flag is
        // copied; isHidden ignores whether the page itself is on screen.
        o.view->setVisible(home == this || !isHidden());
    }
}

bool SettingRowView::event(QEvent* event)
{
    // The base class handles the event first, so the placing below sees the row's updated state.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Resize:
        layOut();
        break;
    case QEvent::Move:
    case QEvent::ParentChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        placeOverflowing();
        break;
    default:
        break;
    }
    return handled;
}

void SettingRowView::fadeIn(QWidget* view, double seconds)
{
    QPointer<QWidget> target = view;
    // Starts from the present alpha, so a fade that replaces a running one continues without a
    // jump. The view may be deleted meanwhile; the QPointer then skips the frame.
    fade_ = std::make_unique<ClockValue>(alpha(view));
    fade_->setFrame([this, target] {
        if (target)
            setAlpha(target, fade_->value());
    });
    fade_->animateTo(1, AnimationCurve::easeInOut(seconds));
}

// ---- SettingItem

SettingItem::SettingItem(const QString& icon, const QString& title, std::string key, SettingType kind)
    : iconImage(BundlePicture::symbol(icon)), description(Bundle::localizedString(title)), settingKey(std::move(key)),
      type(kind)
{
}

SettingItem::~SettingItem() = default;

QLabel* SettingItem::makeTitleLabel(QWidget* parent, Qt::Alignment alignment) const
{
    auto* label = new QLabel(description, parent);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    // WindowText is the palette role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    applyFont(label, dinAlternateBoldFont16());
    return label;
}

QWidget* SettingItem::getSettingView(QWidget*)
{
    auto* container = new SettingRowView;
    QLabel* label = makeTitleLabel(container, Qt::AlignCenter);
    QPointer<QLabel> title = label;
    // The label takes its own preferred height and the row's width less 20 on both sides: 300
    // gives 260, and anything under 40 gives 0.
    container->addLayout([title](QSize size) {
        if (title)
            title->setGeometry(kTitleInset, kTitleInset, std::max(0, size.width() - 2 * kTitleInset), title->sizeHint().height());
    });
    return container;
}

} // namespace kiplo
