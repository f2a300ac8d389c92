#pragma once
// The outlined buttons the AI screens show once a result exists: SAVE, SHARE and RESTART share
// one look (`CommonButtonStyle`: white, a 140 × 36 frame with a 1-point outline of white at
// 30 %, no fill), BACK has its own (the same frame, its symbol and text white at 80 %). Each is a
// symbol at 12 and an upper-case text in "NN1050" at 10 with tracking 1, spacing 6. A disabled
// button is drawn at 40 % and ignores clicks. `ResultViewButtonGroup` stacks SAVE and SHARE and,
// only with `showRestart` and an `onRestart`, RESTART 20 + 20 + 20 points below SHARE.

#include "ui/controls/PaintedButton.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace kiplo {

// The common look, as a painter of a button's face.
struct CommonButtonStyle {
    static constexpr QSize kSize{140, 36};
    static constexpr double kDisabledOpacity = 0.4;
    static constexpr double kOutlineOpacity = 0.3;
    static constexpr double kSymbolSize = 12, kFontSize = 10, kTracking = 1, kSpacing = 6;

    // Draws `symbol` and `text` (shown upper-case) centred in `frame` in `colour`, and the outline.
    static void paint(QPainter& painter, const QRectF& frame, const QString& symbol, const QString& text,
                      const QColor& colour, bool enabled);
};

// One outlined button: the action runs on a click; `isDisabled` dims it and stops its clicks.
class ResultButton : public PaintedButton {
    Q_OBJECT
public:
    ResultButton(QString symbol, QString text, QColor colour, std::function<void()> action, bool isDisabled,
                 QWidget* parent = nullptr);

private:
    QString symbol_;
    QString text_;
    QColor colour_;
    std::function<void()> action_;
};

class SaveButton : public ResultButton {
    Q_OBJECT
public:
    SaveButton(std::function<void()> action, bool isDisabled, QWidget* parent = nullptr);
};
class ShareButton : public ResultButton {
    Q_OBJECT
public:
    ShareButton(std::function<void()> action, bool isDisabled, QWidget* parent = nullptr);
};
class RestartButton : public ResultButton {
    Q_OBJECT
public:
    RestartButton(std::function<void()> action, bool isDisabled, QWidget* parent = nullptr);
};
class BackButton : public ResultButton {
    Q_OBJECT
public:
    BackButton(std::function<void()> action, bool isDisabled, QWidget* parent = nullptr);
};

class ResultViewButtonGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGroupSpacing = 20, kPairSpacing = 10, kRestartGap = 20;

    // `onRestart` empty: no RESTART, whatever `showRestart` says.
    ResultViewButtonGroup(std::function<void()> onSave, std::function<void()> onShare, bool showRestart,
                          std::function<void()> onRestart, bool isProcessing, QWidget* parent = nullptr);

    // While a request runs every button is dimmed and ignores clicks.
    void setProcessing(bool isProcessing);
    bool isProcessing() const { return processing_; }

    SaveButton* saveButton() const { return save_; }
    ShareButton* shareButton() const { return share_; }
    RestartButton* restartButton() const { return restart_; } // null when not shown

private:
    SaveButton* save_ = nullptr;
    ShareButton* share_ = nullptr;
    RestartButton* restart_ = nullptr;
    bool processing_ = false;
};

} // namespace kiplo
