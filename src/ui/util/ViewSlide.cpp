/*
 * Slides a view sideways while fading it. The state sits in a Slide object that is a child of the
 * view, made by the first jump or slide and deleted with the view. An AnimatedValue runs from 0 to
 * 1 and each change repaints alpha and position between the start and target values. The recorded
 * alpha and offset take their targets at once, while the shown values follow; the free functions
 * read one or the other.
 */
#include "ui/util/ViewSlide.h"

#include "ui/util/ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace kiplo {

namespace {

// The slide state of one view, a child object of it.
class Slide : public QObject {
public:
    // The position at this moment becomes home, and offsets are measured from it for good. The
    // first call should thus come once the view is at its resting place; a later move by others is
    // undone by the next placement.
    explicit Slide(QWidget* view) : QObject(view), view_(view), home_(view->pos())
    {
        setObjectName(QStringLiteral("kiploViewSlide"));
        connect(&progress_, &AnimatedValue::changed, this, [this](double t) { show(t); });
    }

    static Slide* of(const QWidget* view)
    {
        // The object name picks the child out, as Slide declares no meta-object of its own.
        return view ? view->findChild<Slide*>(QStringLiteral("kiploViewSlide"), Qt::FindDirectChildrenOnly) : nullptr;
    }
    static Slide* make(QWidget* view)
    {
        Slide* slide = of(view);
        return slide ? slide : new Slide(view);
    }

    double offset() const { return offset_; }
    double shownAlpha() const { return shownAlpha_; }
    bool running() const { return progress_.isAnimating(); }
    std::optional<AnimationCurve> curve() const { return progress_.lastStyle(); }
    void finish() { progress_.finish(); }

    void jump(double offset)
    {
        // Stopped first, or the running slide's next step would overwrite the new position.
        stopHere();
        offset_ = offset;
        shownOffset_ = offset;
        place(offset);
    }

    void animate(double toAlpha, double toOffset, const AnimationCurve& curve, std::function<void(bool)> done)
    {
        stopHere();
        // Starts from what is on screen, so a slide that interrupts another goes on without a
        // jump.
        fromAlpha_ = shownAlpha_ = presentedAlphaNow();
        fromOffset_ = shownOffset_;
        toAlpha_ = toAlpha;
        offset_ = toOffset;
        // The model values at once; the painting from where it was.
        setAlpha(view_, toAlpha);
        paintAlpha(fromAlpha_);
        // The start and target values are in place by now, so a show(0) triggered by this reset
        // paints the starting state.
        progress_.set(0);
        progress_.animateTo(1, curve, [this, done = std::move(done)](bool finished) {
            // The end state is set before the callback, so done already sees the final alpha and
            // position. An interrupted slide skips this but still reports false.
            if (finished)
                settle();
            if (done)
                done(finished);
        });
    }

private:
    double presentedAlphaNow() const
    {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view_->graphicsEffect()))
            return effect->opacity();
        return alpha(view_);
    }

    void stopHere()
    {
        if (!progress_.isAnimating())
            return;
        // Saved and put back, so anything show() writes during set() cannot shift the start of the
        // next slide.
        const double a = shownAlpha_, o = shownOffset_;
        progress_.set(progress_.value()); // stops without completing
        shownAlpha_ = a;
        shownOffset_ = o;
    }

    void show(double t)
    {
        shownAlpha_ = fromAlpha_ + (toAlpha_ - fromAlpha_) * t;
        // From offset 80 to 0, t = 0.25 gives 80 + (0 - 80) * 0.25 = 60.
        shownOffset_ = fromOffset_ + (offset_ - fromOffset_) * t;
        paintAlpha(shownAlpha_);
        place(shownOffset_);
    }

    void settle()
    {
        shownAlpha_ = toAlpha_;
        shownOffset_ = offset_;
        place(offset_);
        setAlpha(view_, toAlpha_); // plain painting again at 1
    }

    void paintAlpha(double a)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(view_);
            view_->setGraphicsEffect(effect);
        }
        effect->setOpacity(a);
    }

    // Whole pixels only, with y kept at home: an offset of 10.5 moves the view 11 to the right.
    void place(double offset) { view_->move(home_ + QPoint(int(std::lround(offset)), 0)); }

    QWidget* view_;
    QPoint home_;
    AnimatedValue progress_{1};
    // offset_ is the target, reached or not; shownOffset_ is where the view is painted now. The
    // alpha pair below works alike.
    double offset_ = 0, shownOffset_ = 0;
    double fromAlpha_ = 1, toAlpha_ = 1, shownAlpha_ = 1;
    double fromOffset_ = 0;
};

} // namespace

void setSlideOffset(QWidget* view, double offset)
{
    if (view)
        Slide::make(view)->jump(offset);
}

void slideView(QWidget* view, double toAlpha, double toOffset, const AnimationCurve& curve,
               std::function<void(bool finished)> done)
{
    if (view)
        Slide::make(view)->animate(toAlpha, toOffset, curve, std::move(done));
}

double slideOffset(const QWidget* view)
{
    const Slide* slide = Slide::of(view);
    return slide ? slide->offset() : 0;
}

double presentedAlpha(const QWidget* view)
{
    const Slide* slide = Slide::of(view);
    // During a slide alpha() already holds the target, so the shown value is used: halfway through
    // a linear fade from 1 to 0 this gives 0.5 where alpha() gives 0.
    return slide && slide->running() ? slide->shownAlpha() : alpha(view);
}

bool isSliding(const QWidget* view)
{
    const Slide* slide = Slide::of(view);
    return slide && slide->running();
}

std::optional<AnimationCurve> slideCurve(const QWidget* view)
{
    const Slide* slide = Slide::of(view);
    return slide ? slide->curve() : std::nullopt;
}

void finishSlide(QWidget* view)
{
    if (Slide* slide = Slide::of(const_cast<QWidget*>(view)))
        slide->finish();
}

} // namespace kiplo
