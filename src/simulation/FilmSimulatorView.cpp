/*
 * Builds a column of three titled rulers and ties each to one strength of the film model. Showing
 * the widget copies the strengths into the ruler indices; a ruler's report goes the other way,
 * into the model, and then triggers a render. The section number selects the table row, the index
 * and the ruler alike.
 */
#include "simulation/FilmSimulatorView.h"

#include "platform/Bundle.h"
#include "simulation/FilmSimulatorModel.h"
#include "ui/controls/IntensityControl.h"
#include "ui/theme/KiploTheme.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace kiplo {

namespace {

struct SectionInfo {
    const char* title;
    PublishedSetting<double> FilmSimulatorModel::*strength;
};

// The rows must stay in the order of the Section enum, whose values index this table.
constexpr SectionInfo kSections[] = {
    {"Grain", &FilmSimulatorModel::filmSimulator_GrainStrength},
    {"Beauty", &FilmSimulatorModel::filmSimulator_Beauty},
    {"Film Burn", &FilmSimulatorModel::filmSimulator_Burn},
};

std::vector<int> steps()
{
    std::vector<int> items(FilmSimulatorView::kSteps);
    for (int i = 0; i < FilmSimulatorView::kSteps; ++i)
        items[size_t(i)] = i;
    return items;
}

} // namespace

FilmSimulatorView::FilmSimulatorView(FilmSimulatorModel& filmSimulatorModel, std::function<void()> applyCurrentEffect,
                                     QWidget* parent)
    : QWidget(parent), model_(filmSimulatorModel), applyCurrentEffect_(std::move(applyCurrentEffect))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(48);
    column->addStretch(1);
    for (int s = grain; s <= burn; ++s) {
        // Step 6 is only a starting position (0.3 × 20); showEvent() replaces it with the model's
        // value.
        indices_[size_t(s)] = std::make_unique<Published<int>>(6);
        auto* section = new QVBoxLayout;
        section->setSpacing(0);
        auto* title = new QLabel(Bundle::localizedString(kSections[s].title), this);
        title->setFont(Bundle::font("NN1050", 12));
        title->setStyleSheet("color: white; background: transparent;");
        title->setAlignment(Qt::AlignCenter);
        title->setContentsMargins(0, 0, 0, 8);
        section->addWidget(title);
        auto* ruler = new IntensityControl_horizon(
            Binding<int>::of(*indices_[size_t(s)]), steps(),
            [this, s](double value) { rulerChanged(Section(s), value); }, 0, 1, false, this);
        ruler->cellWidth = 40;
        ruler->spacing = 0;
        ruler->setFixedHeight(60);
        rulers_[size_t(s)] = ruler;
        section->addWidget(ruler);
        column->addLayout(section);
    }
    column->addStretch(1);
}

FilmSimulatorView::~FilmSimulatorView() = default;

int FilmSimulatorView::stepFor(double strength)
{
    const double step = strength * 20;
    // Checked before the clamp and cast, since NaN has no valid int. Infinity also gives 0, while
    // a large finite strength gives the last step: 1.5 becomes 30, then 20. A strength of -0.1
    // becomes -2, then 0.
    if (!std::isfinite(step))
        return 0;
    return int(std::clamp(std::trunc(step), 0.0, double(kSteps - 1)));
}

void FilmSimulatorView::syncWithModel()
{
    // Only the indices are set here. A strength between two steps shows as the lower one: 0.33
    // gives 6.6, so step 6.
    for (int s = grain; s <= burn; ++s)
        indices_[size_t(s)]->set(stepFor((model_.*kSections[s].strength).value()));
}

void FilmSimulatorView::rulerChanged(Section section, double value)
{
    (model_.*kSections[section].strength).set(value);
    // Called after the strength is set, so that the render sees the new value.
    if (applyCurrentEffect_)
        applyCurrentEffect_();
}

void FilmSimulatorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncWithModel();
}

} // namespace kiplo
