/*
 * Builds and refreshes the two looks of a permission control, a wide row and a narrow column, over
 * a base that owns the model, check mark and button. A model comes in through a subclass
 * constructor or setModel(), and applyModel() then redraws symbol, texts, check mark and button
 * from model_. Presses go the other way: the button runs the action model_ holds at that moment.
 * Each subclass constructor places the base's widgets in its own layout and calls applyModel()
 * last, when its labels exist.
 */
#include "onboarding/PermissionViews.h"

#include "platform/Bundle.h"
#include "ui/controls/FillViews.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiplo {

using namespace style;

namespace {

// This replaces the label's whole style sheet, so colour is all these labels set that way; fonts
// go through setFont().
void setTextColor(QLabel* label, const QColor& c) { label->setStyleSheet("color: " + css(c) + ";"); }

// Draws the symbol at the widget's own pixel ratio so it stays sharp on dense screens. A symbol
// that can't be loaded gives a null pixmap, which leaves the label blank.
QPixmap symbolPixmap(const QWidget* w, const QString& name, double size, const QColor& colour)
{
    const QImage img = Bundle::symbol(name, size, colour, w->devicePixelRatioF());
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QLabel* makeLabel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

} // namespace

const QColor& permissionAccentColor()
{
    static const QColor accent = QColor::fromRgbF(0.886f, 0.035f, 0.071f, 1.0f);
    return accent;
}

// ---- shared end

PermissionControlView::PermissionControlView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The check mark and button are children of this view but in no layout yet; the subclass
    // constructor places them.
    checkmark_ = makeLabel(this);
    checkmark_->setAlignment(Qt::AlignCenter);
    button_ = new FillButton({}, this);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    // The action is read when pressed, so a new model's action takes effect at once.
    connect(button_, &QPushButton::clicked, this, [this] {
        // The page creates its controls with an empty model, and calling an empty std::function
        // would throw.
        if (model_.action)
            model_.action();
    });
}

void PermissionControlView::setModel(PermissionViewModel model)
{
    // The page hands a model on every poll; only a changed look is rebuilt.
    const bool sameLook = model.icon == model_.icon && model.title == model_.title
        && model.description == model_.description && model.isGranted == model_.isGranted
        && model.isDenied == model_.isDenied;
    // The action can't be compared, so it plays no part in sameLook and the model is stored even
    // when nothing is redrawn.
    model_ = std::move(model);
    if (!sameLook)
        applyModel();
}

// isHidden() reads the widget's own flag, so the answer holds even while the page or layout around
// it is hidden, when isVisible() would say false.
bool PermissionControlView::showsCheckmark() const { return !checkmark_->isHidden(); }
bool PermissionControlView::showsButton() const { return !button_->isHidden(); }

// Takes the button's wording from model_.isDenied, so model_ must be current before this is
// called. The two colours are also kept for the getters.
void PermissionControlView::styleButton(const QColor& background, const QColor& text, double cornerRadius, int padX,
                                        int padY, double tracking)
{
    buttonBackground_ = background;
    buttonText_ = text;
    button_->setText(Bundle::localizedString(model_.isDenied ? "SETTINGS" : "CONTINUE"));
    button_->setFont(tracked(KiploViewTheme::font(11), tracking));
    // button_ is declared as a QPushButton; the cast holds because the constructor creates a
    // FillButton.
    static_cast<FillButton*>(button_)->setLook(background, text, cornerRadius, QMargins(padX, padY, padX, padY));
}

// ---- row

PermissionRowView::PermissionRowView(PermissionViewModel model, QWidget* parent) : PermissionControlView(parent)
{
    // Stored directly because setModel() could run applyModel() before the labels below exist.
    model_ = std::move(model);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(25);

    icon_ = makeLabel(this);
    icon_->setFixedSize(70, 70);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = makeLabel(this);
    title_->setFont(KiploViewTheme::font(14));
    setTextColor(title_, white());
    description_ = makeLabel(this);
    description_->setFont(systemFont(11, QFont::Light));
    // Narrow windows wrap the texts rather than widen the row.
    title_->setWordWrap(true);
    description_->setWordWrap(true);
    setTextColor(description_, white(0.5));
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(description_);
    texts->addStretch(1);
    // The texts take the spare width, which pushes the check mark or button to the far end.
    row->addLayout(texts, 1);

    row->addWidget(checkmark_, 0, Qt::AlignVCenter);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    applyModel();
}

// Shows either the check mark or the button, and the hidden one takes no room in the row. A denied
// permission gets the faint button, one not yet asked for the accent colour.
void PermissionRowView::applyModel()
{
    icon_->setPixmap(symbolPixmap(this, model_.icon, 34, white()));
    title_->setText(model_.title);
    description_->setText(model_.description);
    checkmark_->setPixmap(symbolPixmap(this, "checkmark", 22, white()));
    checkmark_->setVisible(model_.isGranted);
    button_->setVisible(!model_.isGranted);
    styleButton(model_.isDenied ? white(0.1) : permissionAccentColor(), white(), 0, 18, 7, 1);
}

// ---- item

PermissionItemView::PermissionItemView(PermissionViewModel model, QWidget* parent) : PermissionControlView(parent)
{
    model_ = std::move(model);
    // A fixed width keeps the columns equal whatever their titles need.
    setFixedWidth(100);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    icon_ = makeLabel(this);
    icon_->setFixedHeight(60);
    icon_->setAlignment(Qt::AlignCenter);
    title_ = makeLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(tracked(KiploViewTheme::font(12), 2));
    setTextColor(title_, white(0.7));
    checkmark_->setFixedHeight(36);

    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addWidget(checkmark_, 0, Qt::AlignHCenter);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    applyModel();
}

// Unlike the row, this leaves model_.description undrawn and dims the symbol to half white until
// the permission is granted.
void PermissionItemView::applyModel()
{
    icon_->setPixmap(symbolPixmap(this, model_.icon, 44, model_.isGranted ? white() : white(0.5)));
    title_->setText(model_.title);
    checkmark_->setPixmap(symbolPixmap(this, "checkmark.circle.fill", 26, white(0.7)));
    checkmark_->setVisible(model_.isGranted);
    button_->setVisible(!model_.isGranted);
    if (model_.isDenied)
        styleButton(white(0.15), white(), 3, 18, 8, 0);
    else
        styleButton(white(), Qt::black, 3, 18, 8, 0);
}

} // namespace kiplo
