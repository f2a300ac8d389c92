// `kiplo-lab filter-sheet [OUT.png]`: the filter selection sheet over a stand-in camera screen
// (390 × 844, a grey camera view and a filter button), shown at start. With OUT.png the window
// is saved once the sheet has faded in, and the command ends.

#include "lab/FilterSheet.h"

#include "film/FilterSelectView.h"
#include "film/FilterSheetPresenter.h"
#include "lab/Lab.h"
#include "ui/theme/KiploTheme.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace kiplo::lab {

StandInCameraScreen::StandInCameraScreen()
{
    setWindowTitle("Kiplo — filter sheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    cameraView_ = new QWidget(this);
    cameraView_->setAutoFillBackground(true);
    QPalette pal = cameraView_->palette();
    pal.setColor(QPalette::Window, QColor(96, 96, 96));
    cameraView_->setPalette(pal);
    column->addWidget(cameraView_, 1);
    filterButton_ = new QPushButton("FILTER", this);
    filterButton_->setFont(KiploViewTheme::font(14));
    filterButton_->setFixedHeight(64);
    column->addWidget(filterButton_);
    presenter_ = new FilterSheetPresenter(this, cameraView_);
    QObject::connect(filterButton_, &QPushButton::clicked, presenter_, [this] { presenter_->touch_filterBtn(); });
}

} // namespace kiplo::lab

KIPLO_LAB_COMMAND(filterSheet, "filter-sheet", "[OUT.png]",
                  "the filter selection sheet over a stand-in camera screen (saved to OUT.png when given)")
{
    if (args.size() > 1)
        return kiplo::lab::usageError("filter-sheet");
    kiplo::lab::StandInCameraScreen host;
    host.resize(390, 844);
    host.show();
    host.presenter()->touch_filterBtn();

    if (args.size() == 1) {
        const QString out = args.at(0);
        QTimer::singleShot(600, &host, [&host, out] {
            const bool saved = host.grab().save(out);
            std::fprintf(stderr, saved ? "saved %s\n" : "cannot write %s\n", qPrintable(out));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
