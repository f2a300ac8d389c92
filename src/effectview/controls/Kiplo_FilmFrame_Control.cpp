/*
 * Turns a list of print effects into the pages of a strip and applies the chosen one to images.
 * The interface writes the chosen index through selectPreset and a render reads it back through
 * applyPrint, so the index sits under lock_. The list is const after construction and is read
 * without the lock.
 */
#include "effectview/controls/Kiplo_FilmFrame_Control.h"

#include "platform/Bundle.h"

#include <QLabel>

namespace kiplo {

namespace {
constexpr double kPageFont = 14;
} // namespace

Kiplo_FilmFrame_Control* Kiplo_FilmFrame_Control::addToView(QWidget* parent, PrintEffectList prints, const QRect& frame)
{
    return SlideInPanel::addToView<Kiplo_FilmFrame_Control>(parent, frame, std::move(prints));
}

Kiplo_FilmFrame_Control::Kiplo_FilmFrame_Control(const QRect& frame, PrintEffectList prints, QWidget* parent)
    : StripPanel(frame, parent), preset_(std::move(prints))
{
    StripLayout layout;
    layout.itemSize = QSizeF(120, 60);
    layout.thickness = 120;
    layout.offset = -20;
    layout.frameSize = QSizeF(120, 65);
    layout.transformer = {PagerViewTransformer::Type::linear, 0.7, 0.8};
    setupStrip(layout);
}

Kiplo_FilmFrame_Control::~Kiplo_FilmFrame_Control() = default;

int Kiplo_FilmFrame_Control::selectedIndex() const
{
    std::lock_guard lock(lock_);
    return selectedIndex_;
}

void Kiplo_FilmFrame_Control::configureCell(PagerViewCell& cell, int index)
{
    const auto& print = preset_[std::size_t(index)];
    QLabel* label = cell.textLabel();
    // The print's own font, the system font when it is not available.
    label->setFont(Bundle::font(QString::fromStdString(print ? print->fontName() : std::string()), kPageFont));
    label->setText(print ? QString::fromStdString(print->name()) : QString());
}

gpu::Image Kiplo_FilmFrame_Control::applyPrint(const gpu::Image& image, const QDateTime& date) const
{
    // Read once into a local, so the checks and the call below use the same index even if another
    // print is chosen meanwhile. A null entry leaves the image as it is.
    const int index = selectedIndex();
    if (index < 0 || std::size_t(index) >= preset_.size() || !preset_[std::size_t(index)])
        return image;
    return preset_[std::size_t(index)]->apply(image, date);
}

void Kiplo_FilmFrame_Control::selectPreset(int index)
{
    if (index < 0 || std::size_t(index) >= preset_.size())
        return;
    {
        std::lock_guard lock(lock_);
        selectedIndex_ = index;
    }
    // The lock is released by now, so the host can call applyPrint or selectedIndex from this
    // callback.
    if (auto* d = delegate.get())
        d->framePresetChanged();
}

} // namespace kiplo
