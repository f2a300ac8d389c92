#pragma once
// The camera menu: groups of option buttons, one group per setting, in a centred scrolling list
// over a dark blur. A tap marks the button and writes its setting at once (whoever uses a setting
// observes its key). Link buttons lead out through OutsideLinks, the close button hands over to
// the camera screen's settings action (settings_hooks::openCameraSettings). The texts are Korean when the
// first preferred language is exactly "ko-KR". Widgets carry their outlet's name (objectName).
// Main thread.
//
//   film grain     filmGrain1Btn … filmGrain3Btn, filmGrainOffBtn   "key_filmgrain" level strength
//   selfie beauty  selfieType1Btn … selfieType3Btn, selfieOffBtn    "key_selfieBeauty" level strength
//   aspect ratio   ratioBtn43, ratioBtn169, ratioBtn11, ratioBtn32  "key_screenSize" 0…3
//   focus          focusBtnAuto, focusBtnMf                         "key_autoFocus"
//   date print     datePrintType1Btn … 3, datePrintOffBtn           "key_datePrintKey" 1…3, 0
//   output mode    output_rawBtn, output_highBtn, output_middleBtn  "key_option_outputMode" 0…2
//   grid           GridOnBtn, GridOffBtn                            "key_gridLayout"
//   auto save      autoSaveOnBtn, autoSaveOffBtn                    "key_autoSave"
//   location       LocationOnBtn, LocationffBtn                     no action

#include "ui/controls/MenuButton.h"

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;

namespace kiplo {

class MenuViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListWidth = 420;
    static constexpr int kBlurStyle = 2;

    explicit MenuViewController(QWidget* parent = nullptr);
    ~MenuViewController() override;

    // The most recently loaded menu while it lives; none once it is gone.
    static MenuViewController* instance();

    QWidget* bgView = nullptr;
    QScrollArea* scrollView = nullptr;
    QWidget* menuListView = nullptr;
    QWidget* muteMode = nullptr; // no code uses it

    QLabel *label_aspect = nullptr, *label_focus = nullptr, *label_location = nullptr, *label_dateprint = nullptr,
           *label_powermode = nullptr, *label_autosave = nullptr, *label_gridview = nullptr,
           *label_selfieBeauty = nullptr, *label_filmgrain = nullptr;
    MenuButton_nn *button_review = nullptr, *button_instagram = nullptr, *button_store = nullptr,
                  *button_feedback = nullptr, *button_close = nullptr;

    MenuButton *filmGrain1Btn = nullptr, *filmGrain2Btn = nullptr, *filmGrain3Btn = nullptr, *filmGrainOffBtn = nullptr;
    MenuButton *selfieType1Btn = nullptr, *selfieType2Btn = nullptr, *selfieType3Btn = nullptr, *selfieOffBtn = nullptr;
    MenuButton *ratioBtn43 = nullptr, *ratioBtn169 = nullptr, *ratioBtn11 = nullptr, *ratioBtn32 = nullptr;
    MenuButton *focusBtnAuto = nullptr, *focusBtnMf = nullptr;
    MenuButton *datePrintType1Btn = nullptr, *datePrintType2Btn = nullptr, *datePrintType3Btn = nullptr,
               *datePrintOffBtn = nullptr;
    MenuButton *output_rawBtn = nullptr, *output_highBtn = nullptr, *output_middleBtn = nullptr;
    MenuButton *GridOnBtn = nullptr, *GridOffBtn = nullptr;
    MenuButton *autoSaveOnBtn = nullptr, *autoSaveOffBtn = nullptr;
    MenuButton *LocationOnBtn = nullptr, *LocationffBtn = nullptr;

    // The group actions, the tapped button as sender.
    void touchFilmGrainButton(MenuButton* sender);
    void touchSelfieButton(MenuButton* sender);
    void touchRationButton(MenuButton* sender);
    void touchFocusButton(MenuButton* sender);
    void touchDatePrintButton(MenuButton* sender);
    void touchOutputButton(MenuButton* sender);
    void touchGridButton(MenuButton* sender);
    void touchAutosaveButton(MenuButton* sender);
    void touch_instagram();
    void touch_review();
    void touch_store();
    void touch_feedback();
    void touch_close();

    // Logs the preferred language, region and language code; Korean texts for "ko-KR" only.
    void applyLocalizedLabels();
    // The option buttons in restore order (ratio, focus, date print, grid, auto save, location,
    // beauty, grain, output).
    std::vector<MenuButton*> optionButtons() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void restore();
    void viewDidAppear();
    // Steps 1 and 2 of every group: the group unselected, the sender selected.
    static void mark(const std::vector<MenuButton*>& group, MenuButton* sender);
    static int indexIn(const std::vector<MenuButton*>& group, const MenuButton* sender);
};

} // namespace kiplo
