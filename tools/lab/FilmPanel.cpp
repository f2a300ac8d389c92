// `kiplo-lab film-panel [OUT.png]`: the image editor's film panel in a window, with a stand-in
// editor that prints "EffectChange" whenever the editor's film or opacity is stored. The arrow
// keys stand in for the editor's swipes (left: next film, right: previous). With OUT.png the
// window is saved once the series have loaded, and the command ends.

#include "lab/FilmPanel.h"

#include "film/EditorFilmPanel.h"
#include "lab/Lab.h"
#include "platform/KeyObserver.h"
#include "platform/Log.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace kiplo::lab {

FilmEditorStandIn::FilmEditorStandIn(const QString& title)
{
    setWindowTitle(title);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
}

void FilmEditorStandIn::hold(QWidget* panel) { layout()->addWidget(panel); }

void FilmEditorStandIn::follow(std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        observations_.push_back(observeKey(this, key, [this] { render(); }));
}

void FilmEditorStandIn::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        step(event->key() == Qt::Key_Left);
    else
        QWidget::keyPressEvent(event);
}

StandInFilmEditor::StandInFilmEditor() : FilmEditorStandIn("Kiplo — editor film panel")
{
    panel_ = new FilterViewControllerEdit(this, /*inImageEditor*/ true);
    hold(panel_);
    follow({FilterViewControllerEdit::filterNameKey, FilterViewControllerEdit::filterOpacityKey});
}

void StandInFilmEditor::render()
{
    log("EffectChange");
    if (rendered)
        rendered();
}

void StandInFilmEditor::step(bool next) { next ? panel_->selectNextFilm() : panel_->selectPreviousFilm(); }

} // namespace kiplo::lab

KIPLO_LAB_COMMAND(filmPanel, "film-panel", "[OUT.png]",
                  "the image editor's film panel with a stand-in editor; arrow keys step through the films")
{
    if (args.size() > 1)
        return kiplo::lab::usageError("film-panel");
    kiplo::lab::StandInFilmEditor editor;
    editor.rendered = [] {
        std::printf("EffectChange: %s at %.2f\n", kiplo::FilterViewControllerEdit::filterName().c_str(),
                    kiplo::FilterViewControllerEdit::filterOpacity());
        std::fflush(stdout);
    };
    editor.resize(390, 420);
    editor.show();
    editor.setFocus();
    if (args.size() == 1) {
        const QString out = args.at(0);
        QTimer::singleShot(900, &editor, [&editor, out] {
            editor.panel()->setFilterByName("Kodak Gold 400.jpg");
            QTimer::singleShot(300, &editor, [&editor, out] {
                const bool saved = editor.grab().save(out);
                std::fprintf(stderr, saved ? "saved %s\n" : "cannot write %s\n", qPrintable(out));
                QApplication::exit(saved ? 0 : 1);
            });
        });
    }
    return QApplication::exec();
}
