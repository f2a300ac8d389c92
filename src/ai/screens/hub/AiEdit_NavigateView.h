#pragma once
// The AI edit hub: a black screen offering the features as tiles, three over two centred, with a
// round header button at the trailing edge (in a window taller than wide: two by two under the
// button in the top trailing corner; ai/screens/hub/HubGeometry.h). A tile shows its feature's screen in place (a fresh
// one each time, fading in over 0.3 s); the header button goes back from a feature to the tiles,
// or closes the hub from the tiles. While the shown feature says through
// "ProcessingStateChanged" that its request runs, the header button is grey and does nothing.
// Main thread; a state notification posted from another thread is handled on the main queue.

#include "ai/screens/hub/AiEditFeatures.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace kiplo {

class ClockValue;
class FeatureButtonCompact;
class PaintedButton;
struct Notification;

class AiEdit_NavigateView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFeatureFadeSeconds = 0.3;
    static constexpr double kHeaderSymbolSize = 18;
    static constexpr double kHeaderFill = 0.6, kHeaderProcessingFill = 0.3, kHeaderProcessingOpacity = 0.5;
    static QColor headerProcessingColour() { return QColor(142, 142, 147); }

    explicit AiEdit_NavigateView(QWidget* parent = nullptr);
    ~AiEdit_NavigateView() override;

    // The feature shown in place; none shows the tiles. A value no row of `featureScreens`
    // makes shows nothing (the header button still leads back).
    Published<std::optional<std::string>> selectedView;
    // The shown feature's request runs. One flag for the hub.
    Published<bool> isAnyProcessing{false};
    // Closes the hub (its host sets it).
    std::function<void()> dismiss;
    // The tiles of the grid, in order.
    const std::vector<FeatureButtonData> features;
    // Each feature's screen by `viewType`; tests and the lab replace rows before a tile is chosen.
    ai::FeatureScreenTable featureScreens = ai::defaultFeatureScreens();

    // The header button's action: nothing while processing, else back to the tiles from a
    // feature, else `dismiss`.
    void headerButtonTapped();

    PaintedButton* headerButton() const { return header_; }
    // The symbol the header button shows now.
    QString headerSymbol() const;
    // The tiles (row 1 then row 2), none while a feature shows.
    std::vector<FeatureButtonCompact*> tiles() const;
    // The feature's screen shown in place (null on the tiles or for an unknown feature).
    QWidget* featureScreen() const { return feature_; }
    // The area holding the shown feature (null on the tiles).
    QWidget* featureArea() const { return featureArea_; }
    // The opacity the feature is drawn at (it fades in).
    double featureOpacity() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelected(const std::optional<std::string>& viewType);
    void layoutParts();
    // The grid and its tiles for the hub's size (made again when the arrangement lists them
    // otherwise).
    void placeTiles();
    void updateHeader();
    void processingStateChanged(const Notification& notification);

    QWidget* grid_ = nullptr;
    std::vector<FeatureButtonCompact*> tiles_;
    QWidget* featureArea_ = nullptr;
    QPointer<QWidget> feature_;
    QPointer<QWidget> veil_;
    std::optional<std::string> shown_;
    std::unique_ptr<ClockValue> fade_;
    PaintedButton* header_ = nullptr;
    Cancellable processingObserver_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
