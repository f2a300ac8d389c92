#pragma once
// The filter selection sheet: the camera film and its opacity. Two tabs, "FILM" (the default
// films) and "SERIES" (the film series), a row per film with a check box and the current film
// highlighted, and an opacity row (minus, slider, plus, per cent). It keeps no film state of its
// own: it works through its view model and writes the opacity into the filter settings.

#include "film/FilterSelectViewModel.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/PaintedButton.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kiplo {

class AnimatedValue;
class CameraStyleSlider;

// What closes the sheet; the presenter supplies it. The default does nothing.
struct DismissAction {
    std::function<void()> action = [] {};
    void operator()() const
    {
        if (action)
            action();
    }
};

// The opacity steps of the minus and plus buttons: to the whole tenth below or above the value
// rounded to tenths, kept within 0 … 1.
float decreasedOpacity(float opacity);
float increasedOpacity(float opacity);
// The per-cent label: the integer part of opacity × 100 (in 32-bit arithmetic) and "%".
QString opacityPercentText(float opacity);
// A film row's label: the first non-empty part of the display name before a full stop, in
// capitals ("KD Ektar 100" shows "KD EKTAR 100").
QString filmRowLabel(const std::string& displayName);

// One film of a list: check box, label, highlight when current.
class FilmRowButton : public PaintedButton {
public:
    FilmRowButton(FilterInfo film, QWidget* parent = nullptr);
    const FilterInfo& film() const { return film_; }
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);
    QString labelText() const { return label_; }
    // "checkmark.square.fill" for the current film, "square" otherwise.
    QString checkSymbol() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    FilterInfo film_;
    QString label_;
    bool current_ = false;
};

class FilterSelectView_Enhanced : public QWidget {
public:
    explicit FilterSelectView_Enhanced(QWidget* parent = nullptr);
    ~FilterSelectView_Enhanced() override;

    FilterSelectViewModel_Enhanced& viewModel() { return *viewModel_; }
    void setDismissAction(DismissAction action) { dismissAction_ = std::move(action); }

    // 0 shows "FILM", 1 "SERIES"; mirrors the view model's tab.
    int selectedTab() const { return selectedTab_; }
    // The tab buttons' action: the sheet's tab, then the view model's.
    void selectTab(int tab);

    void decreaseOpacity();
    void increaseOpacity();
    // Writes the view model's opacity into the filter settings and announces it.
    void storeOpacity();
    QString opacityLabelText() const;

    // The steps of each showing (also run when the sheet is shown): opacity, lists, selection,
    // tab; then scrollToSelectedFilter.
    void appear();
    // Scrolls, 0.1 s later, to the current film's row (FILM) or its series' section (SERIES).
    void scrollToSelectedFilter();

    // What the list was last asked to scroll to: a film row ("row", centred) or a series
    // section ("section", at the top), whether the shown tab had it (nothing moves otherwise),
    // and how many scroll requests ran.
    struct ScrollRequest {
        std::string kind;
        std::string identity; // film name or series id
        bool moved = false;
    };
    std::optional<ScrollRequest> lastScroll() const { return lastScroll_; }
    int scrollCount() const { return scrollCount_; }

    // The parts, for tests and the presenter.
    QAbstractButton* tabButton(int tab) const;
    QAbstractButton* closeButton() const { return closeButton_; }
    QAbstractButton* minusButton() const { return minusButton_; }
    QAbstractButton* plusButton() const { return plusButton_; }
    CameraStyleSlider* slider() const { return slider_; }
    QScrollArea* filmList() const { return list_; }
    // The rows of the shown tab, in order.
    std::vector<FilmRowButton*> shownRows() const;
    // The row of a film on the shown tab, or null.
    FilmRowButton* rowNamed(const std::string& name) const;
    // The section widget of a series on the "SERIES" tab.
    QWidget* sectionOf(const QUuid& seriesId) const;
    void finishAnimations();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void rebuildFilmPage();
    void rebuildSeriesPage();
    void setSelectedTab(int tab);
    void showTab();
    void refreshHighlights();
    void refreshOpacity();
    void scrollTo(const std::string& kind, const std::string& identity, QWidget* target, bool centred);

    std::unique_ptr<FilterSelectViewModel_Enhanced> viewModel_;
    DismissAction dismissAction_;
    int selectedTab_ = 0;
    float lastOpacity_ = 0;
    std::optional<FilterTab> lastModelTab_;

    QWidget* outline_ = nullptr;
    QAbstractButton* tabs_[2] = {nullptr, nullptr};
    QAbstractButton* closeButton_ = nullptr;
    QAbstractButton* minusButton_ = nullptr;
    QAbstractButton* plusButton_ = nullptr;
    QAbstractButton* percentLabel_ = nullptr;
    CameraStyleSlider* slider_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* filmPage_ = nullptr;
    QWidget* seriesPage_ = nullptr;
    std::vector<FilmRowButton*> filmRows_;
    std::vector<FilmRowButton*> seriesRows_;
    std::map<QUuid, QWidget*> sections_;
    std::unique_ptr<AnimatedValue> scroll_;

    std::optional<ScrollRequest> lastScroll_;
    int scrollCount_ = 0;
    std::vector<Cancellable> subscriptions_;
    Lifetime lifetime_;
};

} // namespace kiplo
