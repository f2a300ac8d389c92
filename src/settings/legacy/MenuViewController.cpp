/*
 * Builds the menu once in code, shows the stored settings on its buttons, and turns each tap in a
 * connected option group into a write to UserDefaults. The constructor fixes the order: build()
 * creates the widgets, the newest menu is recorded for instance(), the texts are localized, and
 * restore() fills in missing defaults before it reads the settings back. The group handlers share
 * mark() for the look and, where a position is stored, indexIn() to turn the tapped button into a
 * number. Those numbers must agree with the cases restore() reads. Link buttons write no setting
 * here and only call out.
 */
#include "settings/legacy/MenuViewController.h"

#include "core/settings/CameraSettings.h"
#include "core/settings/EffectLevels.h"
#include "core/settings/SettingsKeys.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsHooks.h"
#include "settings/links/OutsideLinks.h"
#include "ui/util/ViewUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiplo {

namespace k = settings_keys;

namespace {

constexpr int kButtonHeight = 36;
constexpr int kSpacing = 8;
// Gap above each group label after the first, and also the list's top and bottom margin.
constexpr int kSectionSpacing = 18;
constexpr double kLabelSize = 14;

// QPointer turns null by itself when the menu is destroyed, so the destructor has nothing to reset
// and instance() then returns null.
struct InstanceSlot {
    QPointer<MenuViewController> menu;
};

// A function-local static, so the slot is created on first use and shared by every menu in the
// process.
InstanceSlot& instanceSlot()
{
    static SharedInstance<InstanceSlot> shared;
    return shared.get();
}

// Leaves an existing value of whatever type alone. A key that cameraLoadDefault has no default for
// stays missing.
void writeDefaultIfMissing(const char* key)
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.object(key))
        return;
    if (const std::optional<Value> value = k::cameraLoadDefault(key))
        defaults.set(key, *value);
}

std::string trueFalse(bool on) { return on ? "true" : "false"; }

} // namespace

// build() must run first, because every later step dereferences the widgets it creates. restore()
// comes last and already writes to UserDefaults, so merely creating a menu can change stored
// settings.
MenuViewController::MenuViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MenuViewController"));
    build();
    // The load.
    addBlurBackground(bgView, kBlurStyle);
    // A second menu replaces the first here. If the second is then destroyed, instance() returns
    // null even while the first still lives.
    instanceSlot().menu = this;
    // The scroll area takes ownership of the list, which build() created without a parent.
    scrollView->setWidget(menuListView);
    // Has to follow setWidget(), which switches autoFillBackground on for the widget it receives;
    // the same call in build() would not last.
    menuListView->setAutoFillBackground(false); // the blur shows through
    applyLocalizedLabels();
    restore();
}

MenuViewController::~MenuViewController() = default;

MenuViewController* MenuViewController::instance() { return instanceSlot().menu; }

// Creates every widget and connects the taps, but reads no setting. It fills the public pointers
// that the other methods use unchecked, so it must run exactly once per menu.
void MenuViewController::build()
{
    // Created before the scroll area, since later siblings stack on top: the list has to lie over
    // the background.
    bgView = new QWidget(this);
    bgView->setObjectName(QStringLiteral("bgView"));
    scrollView = new QScrollArea(this);
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scrollView->viewport()->setAutoFillBackground(false);
    menuListView = new QWidget;
    menuListView->setObjectName(QStringLiteral("menuListView"));
    menuListView->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(menuListView);
    column->setContentsMargins(kSpacing, kSectionSpacing, kSpacing, kSectionSpacing);
    column->setSpacing(kSpacing);

    // Creates a group's heading and stores it in the member passed by reference.
    const auto label = [&](QLabel*& out, const char* name, const QString& text) {
        out = new QLabel(text);
        out->setObjectName(QString::fromLatin1(name));
        out->setFont(Bundle::font(QStringLiteral("NN1050"), kLabelSize));
        QPalette palette = out->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        out->setPalette(palette);
        // The spacer adds 18 - 8 = 10 to the column's regular spacing of 8, so a new group starts
        // 18 below the previous one. The first label skips it, as the top margin is already 18.
        if (column->count() > 0)
            column->addSpacing(kSectionSpacing - kSpacing);
        column->addWidget(out);
    };
    // Builds one row of equally wide buttons. Each entry pairs the address of the member to fill
    // with the button's object name and its title; the action is shared by the whole row.
    const auto group = [&](std::initializer_list<std::pair<MenuButton**, std::pair<const char*, const char*>>> buttons,
                           void (MenuViewController::*action)(MenuButton*)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(kSpacing);
        for (const auto& [slot, nameAndTitle] : buttons) {
            auto* button = new MenuButton(QString::fromUtf8(nameAndTitle.second));
            button->setObjectName(QString::fromLatin1(nameAndTitle.first));
            button->setFixedHeight(kButtonHeight);
            // A null action leaves the row unconnected. The lambda copies the button and the
            // action because both are locals that are gone by the time of a click.
            if (action)
                connect(button, &QAbstractButton::clicked, this, [this, button, action] { (this->*action)(button); });
            row->addWidget(button, 1);
            *slot = button;
        }
        // The buttons have no parent until this point; adding the row to the column hands them to
        // menuListView, which then owns them.
        column->addLayout(row);
    };

    label(label_aspect, "label_aspect", QStringLiteral("Aspect Ratio"));
    group({{&ratioBtn43, {"ratioBtn43", "3:4"}}, {&ratioBtn169, {"ratioBtn169", "16:9"}}, {&ratioBtn11, {"ratioBtn11", "1:1"}},
           {&ratioBtn32, {"ratioBtn32", "3:2"}}},
          &MenuViewController::touchRationButton);
    label(label_focus, "label_focus", QStringLiteral("Focus Mode"));
    group({{&focusBtnAuto, {"focusBtnAuto", "Auto"}}, {&focusBtnMf, {"focusBtnMf", "Manual"}}},
          &MenuViewController::touchFocusButton);
    label(label_location, "label_location", QStringLiteral("Save Location (GPS)"));
    // The null action means a tap on either button neither marks it nor writes a setting.
    group({{&LocationOnBtn, {"LocationOnBtn", "On"}}, {&LocationffBtn, {"LocationffBtn", "Off"}}}, nullptr);
    label(label_dateprint, "label_dateprint", QStringLiteral("Date Print"));
    group({{&datePrintType1Btn, {"datePrintType1Btn", "Type 1"}}, {&datePrintType2Btn, {"datePrintType2Btn", "Type 2"}},
           {&datePrintType3Btn, {"datePrintType3Btn", "Type 3"}}, {&datePrintOffBtn, {"datePrintOffBtn", "Off"}}},
          &MenuViewController::touchDatePrintButton);
    label(label_powermode, "label_powermode", QStringLiteral("Save Mode"));
    group({{&output_rawBtn, {"output_rawBtn", "RAW"}}, {&output_highBtn, {"output_highBtn", "High"}},
           {&output_middleBtn, {"output_middleBtn", "Middle"}}},
          &MenuViewController::touchOutputButton);
    label(label_autosave, "label_autosave", QStringLiteral("Auto Save"));
    group({{&autoSaveOnBtn, {"autoSaveOnBtn", "On"}}, {&autoSaveOffBtn, {"autoSaveOffBtn", "Off"}}},
          &MenuViewController::touchAutosaveButton);
    label(label_gridview, "label_gridview", QStringLiteral("Grid"));
    group({{&GridOnBtn, {"GridOnBtn", "On"}}, {&GridOffBtn, {"GridOffBtn", "Off"}}}, &MenuViewController::touchGridButton);
    label(label_selfieBeauty, "label_selfieBeauty", QStringLiteral("Beauty Effect (Soft Skin)"));
    group({{&selfieType1Btn, {"selfieType1Btn", "Low"}}, {&selfieType2Btn, {"selfieType2Btn", "Medium"}},
           {&selfieType3Btn, {"selfieType3Btn", "High"}}, {&selfieOffBtn, {"selfieOffBtn", "Off"}}},
          &MenuViewController::touchSelfieButton);
    label(label_filmgrain, "label_filmgrain", QStringLiteral("Film Grain"));
    group({{&filmGrain1Btn, {"filmGrain1Btn", "Low"}}, {&filmGrain2Btn, {"filmGrain2Btn", "Medium"}},
           {&filmGrain3Btn, {"filmGrain3Btn", "High"}}, {&filmGrainOffBtn, {"filmGrainOffBtn", "Off"}}},
          &MenuViewController::touchFilmGrainButton);

    // Here the full 18 goes on top of the regular 8, so the links stand 26 below the last group,
    // further apart than the groups are from each other.
    column->addSpacing(kSectionSpacing);
    // Links are full-width buttons placed directly in the column. Their actions take no sender,
    // since nothing is marked.
    const auto link = [&](MenuButton_nn*& out, const char* name, const QString& text, void (MenuViewController::*action)()) {
        out = new MenuButton_nn(text);
        out->setObjectName(QString::fromLatin1(name));
        out->setTitleColor(Qt::white);
        out->setFixedHeight(kButtonHeight);
        connect(out, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
        column->addWidget(out);
    };
    link(button_review, "button_review", QStringLiteral("Send a Review"), &MenuViewController::touch_review);
    link(button_instagram, "button_instagram", QStringLiteral("Instagram (Questions)"), &MenuViewController::touch_instagram);
    link(button_store, "button_store", QStringLiteral("More Apps"), &MenuViewController::touch_store);
    link(button_feedback, "button_feedback", QStringLiteral("Feedback Mail"), &MenuViewController::touch_feedback);
    link(button_close, "button_close", QStringLiteral("Close"), &MenuViewController::touch_close);
    // With the width fixed first, adjustSize() only has the height left to fit. The scroll area is
    // not set to resize its widget, so the list keeps this size and scrolls when the menu is
    // shorter.
    menuListView->setFixedWidth(kListWidth);
    menuListView->adjustSize();
}

// Replaces the English texts set by build(), so it needs the finished widgets. In Korean the
// option buttons and the store, feedback and close links still keep their English titles.
void MenuViewController::applyLocalizedLabels()
{
    log("### Locale.preferredLanguages > " + Locale::preferredLanguage().toStdString());
    log("### locale.regionCode > " + Locale::regionCode().toStdString());
    log("### Locale.current.languageCode > " + Locale::languageCode().toStdString());
    if (!Locale::isKorean())
        return;
    label_aspect->setText(QStringLiteral("사진 비율"));
    label_focus->setText(QStringLiteral("포커스 모드"));
    label_location->setText(QStringLiteral("위치정보 저장(GPS)"));
    label_dateprint->setText(QStringLiteral("촬영 날짜 인쇄"));
    label_powermode->setText(QStringLiteral("저장모드"));
    label_autosave->setText(QStringLiteral("자동 저장"));
    label_gridview->setText(QStringLiteral("화면 격자 모드"));
    label_selfieBeauty->setText(QStringLiteral("뷰티 효과(보정,흐림효과)"));
    label_filmgrain->setText(QStringLiteral("필름 노이즈 효과(Grain)"));
    button_review->setText(QStringLiteral("응원 리뷰 보내기"));
    button_instagram->setText(QStringLiteral("인스타그램(기능문의)"));
}

// Writes each missing default before the matching camera_settings read, so that stored value and
// shown button start out equal. It selects buttons without clearing others and therefore counts on
// a freshly built menu.
void MenuViewController::restore()
{
    UserDefaults& defaults = UserDefaults::standard();
    writeDefaultIfMissing(k::kScreenSize);
    // The cases are the button positions touchRationButton() stores, for example 2 for ratioBtn11.
    // A value outside 0 to 3 selects no button.
    switch (camera_settings::screenSize()) {
    case 0: ratioBtn43->applySelectedStyle(true); break;
    case 1: ratioBtn169->applySelectedStyle(true); break;
    case 2: ratioBtn11->applySelectedStyle(true); break;
    case 3: ratioBtn32->applySelectedStyle(true); break;
    default: break;
    }
    writeDefaultIfMissing(k::kAutoFocus);
    (camera_settings::autoFocus() ? focusBtnAuto : focusBtnMf)->applySelectedStyle(true);
    writeDefaultIfMissing(k::kDatePrint);
    // Unlike the ratio, a value outside 1 to 3 has a button to fall back on: 0 and everything
    // unknown show as Off.
    switch (camera_settings::datePrint()) {
    case 1: datePrintType1Btn->applySelectedStyle(true); break;
    case 2: datePrintType2Btn->applySelectedStyle(true); break;
    case 3: datePrintType3Btn->applySelectedStyle(true); break;
    default: datePrintOffBtn->applySelectedStyle(true); break;
    }
    writeDefaultIfMissing(k::kGridLayout);
    (camera_settings::gridLayout() ? GridOnBtn : GridOffBtn)->applySelectedStyle(true);
    // The location default is set right here as false instead of coming from cameraLoadDefault.
    if (!defaults.object(k::kLocation))
        defaults.set(k::kLocation, Value(false));
    log(std::string(k::kLocation) + " > " + trueFalse(camera_settings::locationTagging()));
    writeDefaultIfMissing(k::kAutoSave);
    // Goes through the tap handler, which selects the button and also stores the value just read
    // once more.
    touchAutosaveButton(camera_settings::autoSave() ? autoSaveOnBtn : autoSaveOffBtn);
    writeDefaultIfMissing(k::kSelfieBeauty);
    writeDefaultIfMissing(k::kFilmGrain);
}

// Runs on every show event, not just the first, so the frame is logged again each time the menu
// reappears.
void MenuViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewDidAppear();
}

void MenuViewController::viewDidAppear()
{
    // The geometry is relative to the scroll area's viewport, so its position changes with
    // scrolling.
    const QRect frame = menuListView->geometry();
    log("menuListView.frame > (" + std::to_string(frame.x()) + ", " + std::to_string(frame.y()) + ", " +
        std::to_string(frame.width()) + ", " + std::to_string(frame.height()) + ")");
}

// No layout manages these two children. Without this they would keep their old size when the menu
// is resized.
void MenuViewController::resizeEvent(QResizeEvent*)
{
    bgView->setGeometry(rect());
    scrollView->setGeometry(rect());
}

// The list is written out by hand and its order differs from the one on screen, where location
// follows focus. A button added to build() must be added here too.
std::vector<MenuButton*> MenuViewController::optionButtons() const
{
    return {ratioBtn43,     ratioBtn169,    ratioBtn11,        ratioBtn32,        focusBtnAuto,      focusBtnMf,
            datePrintType1Btn, datePrintType2Btn, datePrintType3Btn, datePrintOffBtn, GridOnBtn,     GridOffBtn,
            autoSaveOnBtn,  autoSaveOffBtn, LocationOnBtn,     LocationffBtn,     selfieType1Btn,    selfieType2Btn,
            selfieType3Btn, selfieOffBtn,   filmGrain1Btn,     filmGrain2Btn,     filmGrain3Btn,     filmGrainOffBtn,
            output_rawBtn,  output_highBtn, output_middleBtn};
}

// ---- the groups

void MenuViewController::mark(const std::vector<MenuButton*>& group, MenuButton* sender)
{
    for (MenuButton* button : group)
        button->applySelectedStyle(false);
    if (sender)
        sender->applySelectedStyle(true);
}

// Returns the position in the group, or -1 for null or a button outside it. Several handlers store
// a number derived from this position, so reordering a group's list changes what its buttons mean.
int MenuViewController::indexIn(const std::vector<MenuButton*>& group, const MenuButton* sender)
{
    for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i] == sender)
            return int(i);
    return -1;
}

void MenuViewController::touchFilmGrainButton(MenuButton* sender)
{
    const std::vector<MenuButton*> group{filmGrain1Btn, filmGrain2Btn, filmGrain3Btn, filmGrainOffBtn};
    mark(group, sender);
    const int i = indexIn(group, sender);
    // Positions 0 to 2 become levels 1 to 3, so filmGrain2Btn at position 1 chooses level 2. The
    // off button at position 3 gives 0, as does -1.
    effect_levels::chooseLevel(k::kFilmGrain, i >= 0 && i < 3 ? i + 1 : 0);
}

void MenuViewController::touchSelfieButton(MenuButton* sender)
{
    const std::vector<MenuButton*> group{selfieType1Btn, selfieType2Btn, selfieType3Btn, selfieOffBtn};
    mark(group, sender);
    const int i = indexIn(group, sender);
    // Same mapping as for film grain: selfieType3Btn at position 2 chooses level 3, and
    // selfieOffBtn chooses 0.
    effect_levels::chooseLevel(k::kSelfieBeauty, i >= 0 && i < 3 ? i + 1 : 0);
}

void MenuViewController::touchRationButton(MenuButton* sender)
{
    // The work is handed to runOnMain, so the button is held weakly: should it be destroyed before
    // the lambda runs, the pointer reads null instead of dangling.
    QPointer<MenuButton> tapped = sender;
    runOnMain(this, [this, tapped] {
        const std::vector<MenuButton*> group{ratioBtn43, ratioBtn169, ratioBtn11, ratioBtn32};
        mark(group, tapped);
        const int i = indexIn(group, tapped);
        // The position itself is stored: ratioBtn169 gives 1. Everything that is not one of the
        // first three buttons gives 3, the value of ratioBtn32.
        UserDefaults::standard().set(k::kScreenSize, Value(std::int64_t(i >= 0 && i < 3 ? i : 3)));
    });
}

void MenuViewController::touchFocusButton(MenuButton* sender)
{
    log("### touchFocusButton");
    QPointer<MenuButton> tapped = sender;
    runOnMain(this, [this, tapped] {
        mark({focusBtnAuto, focusBtnMf}, tapped);
        // Only focusBtnAuto stores true; any other sender counts as manual.
        const bool automatic = tapped && tapped == focusBtnAuto;
        UserDefaults::standard().set(k::kAutoFocus, Value(automatic));
    });
}

void MenuViewController::touchDatePrintButton(MenuButton* sender)
{
    const std::vector<MenuButton*> group{datePrintType1Btn, datePrintType2Btn, datePrintType3Btn, datePrintOffBtn};
    mark(group, sender);
    const int i = indexIn(group, sender);
    // Type 1 to Type 3 store 1 to 3 and Off, at position 3, stores 0, matching the cases in
    // restore().
    UserDefaults::standard().set(k::kDatePrint, Value(std::int64_t(i >= 0 && i < 3 ? i + 1 : 0)));
}

void MenuViewController::touchOutputButton(MenuButton* sender)
{
    log("### touchPowerModeButton");
    const std::vector<MenuButton*> group{output_rawBtn, output_highBtn, output_middleBtn};
    // Looked up before marking, unlike in the other groups, so an unknown sender changes neither
    // the selection nor the stored mode.
    const int i = indexIn(group, sender);
    if (i < 0)
        return; // not one of the group's buttons: nothing to write
    mark(group, sender);
    // Stores the position unchanged: 0 for RAW, 1 for High, 2 for Middle.
    UserDefaults::standard().set(k::kOutputMode, Value(std::int64_t(i)));
}

void MenuViewController::touchGridButton(MenuButton* sender)
{
    mark({GridOnBtn, GridOffBtn}, sender);
    const bool on = sender == GridOnBtn;
    UserDefaults::standard().set(k::kGridLayout, Value(on));
}

// Also called by restore() with the button that matches the stored value, so anything added here
// runs at construction as well as on a tap.
void MenuViewController::touchAutosaveButton(MenuButton* sender)
{
    mark({autoSaveOnBtn, autoSaveOffBtn}, sender);
    UserDefaults::standard().set(k::kAutoSave, Value(sender == autoSaveOnBtn));
}

// ---- links

void MenuViewController::touch_instagram() { OutsideLinks::openInstagram(); }

void MenuViewController::touch_review() { OutsideLinks::openStoreReview(); }

void MenuViewController::touch_store() { OutsideLinks::openDeveloperPage(); }

void MenuViewController::touch_feedback() { OutsideLinks::composeFeedbackMail(QString::fromLatin1(OutsideLinks::kFeedbackSubject)); }

// Does not hide or destroy this widget itself; it only calls the hook.
void MenuViewController::touch_close() { settings_hooks::openCameraSettings(); }

} // namespace kiplo
