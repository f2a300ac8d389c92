#pragma once
// Two pages of the older settings screen's kind that no screen opens:
//
//   Setting_Print  "film.fill": the 19 date-print styles as a column of cells 80 wide at the
//                  right (each in its style's font at 14) beside a preview of the sample photo
//                  "DatePrintPreviewSample.jpg". Built on its first layout; 0.1 s later the saved
//                  "key_datePrintKey" row is selected. A tap changes only the look and the
//                  preview (the sample through the chosen style, rendered off the interface
//                  thread, the newest choice winning); it stores nothing.
//   Setting_Lens   "camera.aperture", no content.
//
// Main thread.

#include "settings/legacy/SettingSubView.h"

#include "ui/controls/PaintedButton.h"

#include <QImage>

#include <memory>

class QLabel;

namespace kiplo {

class BasicEffectClass;
class DispatchQueue;

// A style's cell: its name in white on the dark surface (red when selected), corners of 6.
class EffectCell : public PaintedButton {
    Q_OBJECT
public:
    explicit EffectCell(const QRect& frame, QWidget* parent = nullptr);

    QLabel* label = nullptr;
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Logs "EffectCell prepareForReuse" and shows the unselected look.
    void prepareForReuse();
    QColor backgroundColor() const { return background_; }

private:
    void paintFace(QPainter& p, const QRectF& frame) const;
    void applyLook(bool selected);

    bool selected_ = false;
    QColor background_;
};

class Setting_Print : public SettingSubView {
    Q_OBJECT
public:
    static constexpr int kStyleCount = 19;
    static constexpr int kColumnWidth = 80;
    static constexpr int kColumnTrailing = 20;
    static constexpr double kRestoreDelay = 0.1;

    explicit Setting_Print(QWidget* parent = nullptr);
    ~Setting_Print() override;
    BundlePicture menuIcon() const override;

    // The 19 styles, new objects on every call.
    static std::vector<std::shared_ptr<BasicEffectClass>> printStyleList();

    QImage samplePhoto;
    QWidget* previewImageView = nullptr; // after the first layout
    QWidget* collectionView = nullptr;   // after the first layout
    QSizeF itemSize{80, 60};
    bool isSetup = false;

    const std::vector<EffectCell*>& cells() const { return cells_; }
    // The selected row; -1 for none.
    int selectedRow() const;
    // The style tapped (the cell's look and the preview follow).
    void didSelectItem(int row);
    // Selects the saved row when it is one of the list's.
    void restoreSelection();
    // The preview as shown (empty until a style was chosen and rendered).
    QImage previewImage() const { return preview_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    void select(int row);

    std::vector<EffectCell*> cells_;
    QImage preview_;
    int generation_ = 0;
    std::unique_ptr<DispatchQueue> renderQueue_;
};

class Setting_Lens : public SettingSubView {
    Q_OBJECT
public:
    explicit Setting_Lens(QWidget* parent = nullptr);
    BundlePicture menuIcon() const override;

    bool isSetup = false;
    QWidget* hostingController = nullptr; // never set
};

} // namespace kiplo
