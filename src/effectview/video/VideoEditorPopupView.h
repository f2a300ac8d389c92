#pragma once
// The popup column of the video editor: a black column 220 wide at the right edge of the host,
// slid in over a clear dimming view, hosting one panel (faded in over 0.3 s) and, 0.3 s after it
// is shown, a close button. A tap beside the column closes it; a press held beside it reaches the
// current video editor's hold hook (the unedited video while it lasts), and the editor lays
// itself out again when the popup goes. Either works without a current editor.
//
// One popup is current at a time (the last shown): the panels in it reach its close button
// through current(), which is not owned and empty once that popup is gone.

#include "ui/controls/CustomPresentationController.h"
#include "ui/controls/RoundSymbolButton.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kiplo {

class Navigator;

class VideoEditorPopupView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kChildFade = 0.3;
    static constexpr double kCloseButtonDelay = 0.3;

    explicit VideoEditorPopupView(QWidget* parent = nullptr);
    ~VideoEditorPopupView() override;

    static VideoEditorPopupView* current();

    // The hosted panel; set before the popup is shown.
    QPointer<QWidget> childView;
    RoundSymbolButton* closeButton() const { return closeButton_; }

    // Makes a popup hosting `child` and presents it through `navigator`.
    static VideoEditorPopupView* present(Navigator& navigator, QWidget* child);
    // The presentation through which it is shown: the column over the dimming view, its hold and
    // dismissal hooks going to the current video editor.
    std::shared_ptr<CustomPresentationController> presentationController(Navigator& navigator);

    // Black, current, the child added at alpha 0 and faded in, the close button 0.3 s later.
    void viewDidLoad();
    // Logs and dismisses the popup.
    void closeButtonTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addCloseButton();
    void layoutViews();

    RoundSymbolButton* closeButton_ = nullptr;
    Navigator* navigator_ = nullptr;
    bool loaded_ = false;
};

} // namespace kiplo
