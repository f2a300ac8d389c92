#pragma once
// Puts a GPU image view that its caller owns into a screen, bound to the shared render context.

namespace kiplo {

namespace gpu {
class ImageView;
}

class MetalImageViewRepresentable {
public:
    explicit MetalImageViewRepresentable(gpu::ImageView* previewView) : previewView(previewView) {}

    // Configures the view (shared render context, black background, aspect fit) and returns it.
    gpu::ImageView* makeView() const;
    // Asks the view to draw again.
    void updateView() const;

    gpu::ImageView* previewView;
};

} // namespace kiplo
