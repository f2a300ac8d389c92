// `kiplo-lab filter-sheet [OUT.png]`: the filter selection sheet over a stand-in camera screen
// (390 × 844, a grey camera view and a filter button), shown at start. With OUT.png the window
// is saved once the sheet has faded in, and the command ends.

#include "film/FilterSelectView.h"
#include "film/FilterSheetPresenter.h"
#include "lab/Lab.h"
#include "ui/theme/KiploTheme.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

KIPLO_LAB_COMMAND(filterSheet, "filter-sheet", "[OUT.png]",
                  "the filter selection sheet over a stand-in camera screen (saved to OUT.png when given)")
{
    if (args.size() > 1)
        return kiplo::lab::usageError("filter-sheet");
    using namespace kiplo;
    QWidget host;
    host.setWindowTitle("Kiplo — filter sheet");
    host.resize(390, 844);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* cameraView = new QWidget(&host);
    cameraView->setAutoFillBackground(true);
    QPalette pal = cameraView->palette();
    pal.setColor(QPalette::Window, QColor(96, 96, 96));
    cameraView->setPalette(pal);
    column->addWidget(cameraView, 1);
    auto* button = new QPushButton("FILTER", &host);
    button->setFont(KiploViewTheme::font(14));
    button->setFixedHeight(64);
    column->addWidget(button);

    auto* presenter = new FilterSheetPresenter(&host, cameraView);
    QObject::connect(button, &QPushButton::clicked, presenter, [presenter] { presenter->touch_filterBtn(); });
    host.show();
    presenter->touch_filterBtn();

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
