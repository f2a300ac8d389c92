#pragma once
// The editors' panel layer, shown while a tab is open: it covers its parent, so a tap anywhere
// outside the panel (the tools included) only closes the panel (`close`), and holds the open
// tab's panel in a 240-point column at the trailing edge, full height. The panel is built anew
// (makeEffectPanel over the editor's manager) each time a tab is opened.

#include "editor/kit/EditorPanel.h"
#include "editor/kit/VRXEffectCategory.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kiplo {

class VRXEffectManager;

class EditorPanelLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 240;

    EditorPanelLayer(VRXEffectManager& manager, std::function<void()> close, QWidget* parent);

    // Shows `tab`'s panel (a new one when the tab differs from the one shown); none hides the layer.
    void showTab(std::optional<VRXEffectCategory> tab);
    EditorPanel* panel() const { return panel_; }
    QRect columnFrame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    VRXEffectManager& manager_;
    std::function<void()> close_;
    std::optional<VRXEffectCategory> tab_;
    QPointer<EditorPanel> panel_;
};

} // namespace kiplo
