#pragma once
// The page inside the onboarding gate: logo, tagline and one control per permission (camera,
// microphone, photo library). A control asks the platform for its permission, or opens the
// system settings when the permission was refused or is restricted. While the page is on
// screen it polls the three states (3.0 s after it appears, then every 0.5 s) and, once all
// three are granted, calls its completion action 0.5 s later, at most once.
//
// Two layouts: a portrait layout of stacked rows and a landscape layout (vertical size class
// compact) of two columns with compact items. Switching between them is a disappear of one and
// an appear of the other, so polling stops and is scheduled again 3.0 s later.

#include "onboarding/PermissionStates.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace kiplo {

class DispatchWorkItem;
class PermissionItemView;
class PermissionRowView;
class Timer;

enum class SizeClass { compact, regular };

class PermissionsPageView : public QWidget {
    Q_OBJECT
public:
    // Configuration key of the desktop's privacy-settings address, where the desktop has one.
    static constexpr const char* settingsUrlKey = "permissions.settingsUrl";

    explicit PermissionsPageView(std::function<void()> onComplete, QWidget* parent = nullptr);
    ~PermissionsPageView() override;

    // Last known states.
    const PermissionStates& states() const { return states_; }
    bool allPermissionsGranted() const { return states_.allGranted(); }
    bool hasDeniedPermission() const { return states_.anyDenied(); }
    bool isTransitioning() const { return isTransitioning_; }
    bool isPolling() const;

    // The environment's vertical size class. Unless one is set, it follows the page's size: a
    // short landscape page is compact.
    std::optional<SizeClass> verticalSizeClass() const;
    void setVerticalSizeClass(std::optional<SizeClass> sizeClass);
    bool isLandscape() const { return verticalSizeClass() == SizeClass::compact; }

    void refreshPermissionStates();
    void requestCameraAccess();
    void requestMicrophoneAccess();
    void requestPhotoAccess();
    // Opens the desktop's privacy settings when configured; otherwise (or when it cannot be
    // opened) shows a note on what to do.
    void openAppSettings();
    void handleAppear();
    void scheduleStatusPolling();
    void startStatusPolling();
    void checkPermissions();
    void stopStatusPolling();

    // Views (tests and hosts).
    QWidget* portraitLayout() const { return portrait_; }
    QWidget* landscapeLayout() const { return landscape_; }
    QWidget* currentLayout() const;
    // Index 0 camera, 1 microphone, 2 photo library.
    PermissionRowView* row(int index) const { return rows_.at(std::size_t(index)); }
    PermissionItemView* item(int index) const { return items_.at(std::size_t(index)); }
    QPushButton* settingsButton() const { return settingsButton_; }
    QLabel* settingsNote() const { return settingsNote_; }
    double viewOpacity() const { return viewOpacity_; }
    double logoScale() const { return logoScale_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildPortrait();
    void buildLandscape();
    void updateControls();
    void updateLayoutChoice();
    QWidget* frameOf(QWidget* layout) const { return layout == portrait_ ? portraitFrame_ : landscapeFrame_; }
    void appear();
    void disappear();
    void showSettingsNote();
    void applyAnimatedValues();

    std::function<void()> onComplete_;
    PermissionStates states_;
    bool isTransitioning_ = false;
    std::shared_ptr<Timer> permissionCheckTimer_;
    std::shared_ptr<DispatchWorkItem> pendingStart_;
    bool onScreen_ = false;
    std::optional<SizeClass> environmentSizeClass_;
    std::optional<SizeClass> derivedSizeClass_;

    double viewOpacity_ = 0.0;
    double logoScale_ = 0.8;
    std::pair<double, double> fadeFrom_{0.0, 0.8};
    QVariantAnimation* fade_;
    QWidget* current_ = nullptr;
    QWidget* portrait_ = nullptr;
    QWidget* landscape_ = nullptr;
    // Each layout sits in a frame that scrolls it when the window is smaller than it.
    QWidget* portraitFrame_ = nullptr;
    QWidget* landscapeFrame_ = nullptr;
    std::array<PermissionRowView*, 3> rows_{};
    std::array<PermissionItemView*, 3> items_{};
    QPushButton* settingsButton_ = nullptr;
    QLabel* settingsNote_ = nullptr;
    std::vector<QWidget*> fading_;   // blocks whose opacity follows viewOpacity
    std::vector<QWidget*> logos_;
};

} // namespace kiplo
