#pragma once
// The action button of an AI feature screen, 170 × 48 with corners of 3 (the profile screen's is
// smaller: `Metrics::compact()`). Idle: the screen's symbol
// and its idle text, black on white fading to white at 95 % downwards, over a soft white shadow.
// Running: a white spinner at 0.6 and the running text, white on white at 30 % to 20 %, outlined
// white at 50 %, and disabled. Between the two it cross-fades over 0.2 s; it fades in and out as
// it comes and goes, on the main-queue clock. The widget is larger than the face by the
// shadow's room; only the face takes clicks.

#include "ui/controls/PaintedButton.h"

#include <QImage>
#include <QString>

#include <memory>

class QPainterPath;

namespace kiplo {
class ActivityIndicator;
class ClockValue;
} // namespace kiplo

namespace kiplo::ai {

class AiFeatureActionButton : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 170, kHeight = 48;
    static constexpr int kShadowMargin = 12;
    static constexpr double kCorner = 3;
    static constexpr double kSymbolSize = 14, kIdleFontSize = 13, kIdleTracking = 1, kIdleSpacing = 6;
    static constexpr double kRunningFontSize = 12, kRunningTracking = 1.2, kRunningSpacing = 8;
    static constexpr double kSpinnerScale = 0.6;
    static constexpr double kShadowOpacity = 0.2, kShadowRadius = 6, kShadowDrop = 2;
    static constexpr double kSeconds = 0.2;

    // The face's size and the looks' type sizes (points).
    struct Metrics {
        QSize face{kWidth, kHeight};
        double symbolSize = kSymbolSize, idleFontSize = kIdleFontSize, idleTracking = kIdleTracking,
               idleSpacing = kIdleSpacing;
        double runningFontSize = kRunningFontSize, runningTracking = kRunningTracking, runningSpacing = kRunningSpacing;
        // 140 × 36: the symbol at 10, the idle text at 9 (tracking 1), the running text at 8 (1.2).
        static Metrics compact() { return {QSize(140, 36), 10, 9, 1, 6, 8, 1.2, 8}; }
    };

    AiFeatureActionButton(QString symbol, QString idleText, QString runningText, QWidget* parent = nullptr);
    AiFeatureActionButton(QString symbol, QString idleText, QString runningText, Metrics metrics,
                          QWidget* parent = nullptr);
    ~AiFeatureActionButton() override;

    // Puts the face's top left at `topLeft` of the parent.
    void placeFace(QPoint topLeft);
    // The face in the parent's coordinates.
    QRect faceGeometry() const;

    // Running: the spinner and the running text, disabled.
    void setRunning(bool running);
    // How far the running look is drawn: 0 idle … 1 running.
    double runningAmount() const;

    // Fades the button in (shown at once) or out (hidden at the end).
    void setPresent(bool present, bool animated = true);
    bool isPresent() const { return present_; }
    double presence() const;

    ActivityIndicator* spinner() const { return spinner_; }
    const Metrics& metrics() const { return metrics_; }

protected:
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF face() const;
    void paintFace(QPainter& p);
    void frame();
    void paintIdle(QPainter& p, const QRectF& face, const QPainterPath& shape);
    void paintRunning(QPainter& p, const QRectF& face, const QPainterPath& shape);

    QFont idleFont() const;
    QFont runningFont() const;

    QString symbol_, idleText_, runningText_;
    Metrics metrics_;
    bool present_ = true;
    std::unique_ptr<ClockValue> runningAmount_;
    std::unique_ptr<ClockValue> presence_;
    ActivityIndicator* spinner_ = nullptr;
    QImage shadow_; // at the last device pixel ratio
};

} // namespace kiplo::ai
