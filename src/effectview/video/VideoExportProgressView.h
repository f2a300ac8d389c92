#pragma once
// The older video editor's export overlay: the editor's whole view dimmed (black at 0.7) with the
// percentage ("0%", "NN1050" at 50) centred 20 points above the middle and a Cancel button
// (120 × 50, corners 12, amber title in "NN1050" at 20, black) 10 below it. Idle it is invisible
// and takes no input; shown during an export it takes every input, the keyboard's too.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kiplo {

// Every run of decimal digits of `text`, joined in order ("2 of 3: 45%" → "2345"); empty without.
QString digitsOnly(const QString& text);

class VideoExportProgressView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLabelRaise = 20;
    static constexpr double kButtonGap = 10;
    static constexpr int kButtonWidth = 120;
    static constexpr int kButtonHeight = 50;

    explicit VideoExportProgressView(QWidget* parent = nullptr);
    ~VideoExportProgressView() override;

    QLabel* progressLabel() const { return progressLabel_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The label shows `text` followed by "%".
    void updateProgress(const QString& text);
    // Cancel: the current editor cancels its export; the overlay goes in any case.
    void cancelButtonTapped();

    // Alpha 1, shown over its siblings, taking every input; and back to alpha 0, hidden, no input.
    void showOverlay();
    void hideOverlay();
    bool takesInput() const;
    // The label and button placed for the current size (a hidden overlay hears no resize).
    void layoutViews();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void setupView();

    QLabel* progressLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace kiplo
