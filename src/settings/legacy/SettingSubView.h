#pragma once
// The pages of the older settings screen: a page offers its icon for the screen's page column and
// builds its content the first time it is shown (setupIfNeeded). The three row pages stack their
// setting rows in a vertical scroll view, a 50-point spacer last:
//
//   Setting_Camera    "camera.fill"     photo format, long-press video, ratio, selfie flip
//                                       (85 high, 10 apart, no side insets), built on the first
//                                       setupIfNeeded
//   Settting_General  "gearshape.fill"  auto save, location, auto focus, grid (80 high, 5 apart,
//                                       50 in from both sides), built as the page is made
//   Setting_Effect    "drop.fill"       grain, bloom, beauty, as the camera page
//
// The page keeps its items for its lifetime; the rows' controls call back into them. Main thread.

#include "settings/legacy/SettingItem.h"

#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kiplo {

class ListSettingItem;
class OnOffSettingItem;

class SettingSubView : public QWidget {
    Q_OBJECT
public:
    explicit SettingSubView(QWidget* parent = nullptr);

    // The page's icon in the screen's page column.
    virtual BundlePicture menuIcon() const = 0;
    // Builds the page's content the first time (the base has none).
    virtual void setupIfNeeded() {}
};

// The page's rows in a vertical stack inside a scroll view; `Item` is its kind of row.
template <class Item>
class SettingRowsPage : public SettingSubView {
public:
    struct Metrics {
        int rowHeight;
        int inset;   // of the scroll view, from both sides
        int spacing; // between the stack's views
    };
    static constexpr int kSpacerHeight = 50;

    std::vector<std::shared_ptr<Item>> allOnOffSettingItems;
    QScrollArea* scrollView = nullptr;
    QWidget* stackView = nullptr;
    QVBoxLayout* stackLayout = nullptr;

    // The stack's views in order (the rows, then the spacer).
    std::vector<QWidget*> arrangedSubviews() const;

protected:
    SettingRowsPage(Metrics metrics, QWidget* parent);
    void setupScrollView();
    // Makes the items (their creation order), then stacks their rows (`display`, top to bottom).
    void setupSettingItems(std::vector<std::shared_ptr<Item>> display);
    void resizeEvent(QResizeEvent* event) override;

private:
    Metrics metrics_;
};

// A page of list rows, built on its first setupIfNeeded.
class ListRowsPage : public SettingRowsPage<ListSettingItem> {
    Q_OBJECT
public:
    void setupIfNeeded() override;

    QWidget* outputModeSettingView = nullptr; // never set
    bool isSetup = false;

protected:
    explicit ListRowsPage(QWidget* parent);
    // The page's items, made in their creation order, listed top to bottom.
    virtual std::vector<std::shared_ptr<ListSettingItem>> makeItems() = 0;
};

class Setting_Camera : public ListRowsPage {
    Q_OBJECT
public:
    explicit Setting_Camera(QWidget* parent = nullptr);
    BundlePicture menuIcon() const override;

protected:
    std::vector<std::shared_ptr<ListSettingItem>> makeItems() override;
};

class Settting_General : public SettingRowsPage<OnOffSettingItem> {
    Q_OBJECT
public:
    explicit Settting_General(QWidget* parent = nullptr);
    BundlePicture menuIcon() const override;
};

class Setting_Effect : public ListRowsPage {
    Q_OBJECT
public:
    explicit Setting_Effect(QWidget* parent = nullptr);
    BundlePicture menuIcon() const override;

protected:
    std::vector<std::shared_ptr<ListSettingItem>> makeItems() override;
};

} // namespace kiplo
