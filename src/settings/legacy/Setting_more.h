#pragma once
// The more page of the older settings screen: the ways out of the application as a grid of icon
// buttons, two to a row (App Review, Instagram; Feedback Email, Tracking Permission), in a
// vertical scroll view 60 in from both sides. Each goes through OutsideLinks; the feedback mail
// carries the subject "Feedback Kiplo". Main thread.

#include "settings/legacy/SettingSubView.h"

#include "ui/controls/PaintedButton.h"

#include <functional>

class QHBoxLayout;

namespace kiplo {

// An option of the more page: a white symbol and its title, left aligned, the title 8 right of
// the symbol in "DINAlternate-Bold" 18.
class MoreOptionButton : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;
    static constexpr double kSymbolSize = 22;

    explicit MoreOptionButton(QWidget* parent = nullptr);

    QString buttonText;
    QString buttonIcon; // the symbol's name; empty for none

    QSize sizeHint() const override;

private:
    void paintFace(QPainter& p, const QRectF& frame) const;
};

class Setting_more : public SettingSubView {
    Q_OBJECT
public:
    static constexpr int kInset = 60;
    static constexpr int kSpacing = 20;
    static constexpr int kRowHeight = 50;

    struct Option {
        QString icon;
        QString title; // the string table's key
        std::function<void()> action;
    };

    explicit Setting_more(QWidget* parent = nullptr);
    BundlePicture menuIcon() const override;

    QScrollArea* scrollView = nullptr;
    QWidget* stackView = nullptr;
    std::vector<Option> optionsData;

    // The option buttons in order, and the row stacks.
    const std::vector<MoreOptionButton*>& buttons() const { return buttons_; }
    const std::vector<QHBoxLayout*>& rows() const { return rows_; }
    MoreOptionButton* button(const QString& title) const;

    static void review();
    static void instagram();
    static void feedback();
    static void requestTrackingPermission();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupView();
    void setupOptions();

    std::vector<MoreOptionButton*> buttons_;
    std::vector<QHBoxLayout*> rows_;
};

} // namespace kiplo
