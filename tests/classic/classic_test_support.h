#pragma once
// The classic editors' tests: an editor at a phone's landscape size on a manual clock, a photo,
// and the main queue run until the editor's worker has shown what it rendered.

#include "classic/imageedit/ImageEditViewController.h"
#include "platform/MainQueue.h"

#include <QApplication>

#include <memory>

#include "TestSupport.h"
#include "../effects/effects_test_support.h"

namespace kiplo::classic::testing {

// Runs the main queue until `done` (the worker's results hop there).
inline bool runUntil(const std::function<bool()>& done)
{
    return kiplo::testing::pumpUntil(
        [&] {
            kiplo::testing::runMainQueue();
            return done();
        },
        kiplo::testing::kWorkWait);
}

inline gpu::Image photo(int w = 480, int h = 320) { return kiplo::testing::colourfulImage(w, h); }

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiplo::testing::useManualScheduler();
        editor = std::make_unique<ImageEditViewController>();
        editor->resize(788, 390);
        editor->show();
        kiplo::testing::advance(0.2); // the first placement of the result view
    }
    void TearDown() override
    {
        if (editor)
            editor->waitForRenders();
        editor.reset();
    }
    // Loads a photo and waits for its preview.
    void load(const gpu::Image& image = photo())
    {
        const int shown = editor->previewsShown();
        editor->changeImage(image);
        ASSERT_TRUE(runUntil([&] { return editor->previewsShown() > shown && !editor->isRendering(); }));
        kiplo::testing::advance(0.2);
    }
    std::unique_ptr<ImageEditViewController> editor;
};

} // namespace kiplo::classic::testing
