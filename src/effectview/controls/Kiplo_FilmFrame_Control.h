#pragma once
// The print panel of the photo effect editor: a vertical strip of the print effects (date stamps,
// film overlays, instant-photo frames), each page its print's name in the print's own font; the
// page resting in the red-framed window is the chosen print. The panel keeps the chosen index and
// tells its host; the host's render applies that print (applyPrint, any thread).

#include "effects/print/BasicEffectClass.h"
#include "effectview/controls/StripPanel.h"
#include "gpu/Image.h"
#include "ui/controls/WeakDelegate.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace kiplo {

class Kiplo_FilmFrame_Control_delegate {
public:
    virtual ~Kiplo_FilmFrame_Control_delegate() = default;
    // The chosen print changed (or was chosen again).
    virtual void framePresetChanged() = 0;
};

using PrintEffectList = std::vector<std::shared_ptr<BasicEffectClass>>;

class Kiplo_FilmFrame_Control : public StripPanel {
    Q_OBJECT
public:
    // Logs, makes the panel over `prints` at alpha 0 in `parent`.
    static Kiplo_FilmFrame_Control* addToView(QWidget* parent, PrintEffectList prints, const QRect& frame);
    Kiplo_FilmFrame_Control(const QRect& frame, PrintEffectList prints, QWidget* parent);
    ~Kiplo_FilmFrame_Control() override;

    WeakDelegate<Kiplo_FilmFrame_Control_delegate> delegate;
    std::optional<gpu::Image> originalEditImage; // kept for the host; not used

    // The print effects, one page each (fixed when the panel is made).
    int selectedIndex() const;

    // The chosen print over `image` for `date`; the image itself with no print to apply. Any thread.
    gpu::Image applyPrint(const gpu::Image& image, const QDateTime& date) const;
    // Chooses print `index` and tells the host, even when it was chosen already; an index outside
    // the list is ignored.
    void selectPreset(int index);

    void choose(int index) override { selectPreset(index); }

protected:
    int itemCount() const override { return int(preset_.size()); }
    void configureCell(PagerViewCell& cell, int index) override;

private:
    const PrintEffectList preset_;
    int selectedIndex_ = 0; // read by the step under lock_
};

} // namespace kiplo
