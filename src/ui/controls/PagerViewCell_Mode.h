#pragma once
// A text cell for the paging views: a round-ended pill with a centred white label.

#include "ui/controls/PagerView.h"

#include <QPointer>

class QLabel;

namespace kiplo {

class PagerViewCell_Mode : public PagerViewCell {
    Q_OBJECT
public:
    // The corner radius is half the height given here, fixed at set-up.
    explicit PagerViewCell_Mode(const QRect& frame = {}, QWidget* parent = nullptr);
    ~PagerViewCell_Mode() override;

    // The label, made on first use inside a container that lets touches through.
    QLabel* textLabel() override;
    double cornerRadius() const { return cornerRadius_; }

protected:
    void layoutContent() override;

private:
    void applyCorners();

    QPointer<QLabel> textLabel_;
    QWidget* labelContainer_ = nullptr;
    double cornerRadius_;
};

} // namespace kiplo
