#pragma once
// A window that shows each shared control live, so that it can be tried by hand
// (`kiplo-lab controls`).

#include <QWidget>
#include <memory>

namespace kiplo {

class ControlsGallery : public QWidget {
    Q_OBJECT
public:
    explicit ControlsGallery(QWidget* parent = nullptr);
    ~ControlsGallery() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace kiplo
