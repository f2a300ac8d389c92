// The looks' render queues live as long as the process and hold its end: a picture being made as
// the process ends is finished before the state it uses goes.
#include "EndGate.h"

#include "effectview/photo/PhotoEffectChain.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <functional>

namespace kiplo {
namespace {

// In a process of its own: a render waiting at the gate on `queue` as the process ends
// (EndGate: exits with 6 when it had run before the end's wait returned, else 9).
[[noreturn]] void endWhileRenderingOn(DispatchQueue& queue)
{
    const testing::EndGate gate;
    queue.async(gate.gatedWork());
    gate.end(6);
}

TEST(RenderQueuesDeathTest, ARenderUnderWayHoldsTheProcessEndUntilItHasRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<const char*, std::function<DispatchQueue&()>> queues[] = {
        {"the photo effect view's", []() -> DispatchQueue& { return photoEffectRenderQueue(); }},
        {"the video editor's", []() -> DispatchQueue& { return *KiploRND_VideoEditor::renderQueue(); }},
    };
    for (const auto& [name, queue] : queues)
        EXPECT_EXIT(endWhileRenderingOn(queue()), ::testing::ExitedWithCode(6), "the end's wait returned") << name;
}

} // namespace
} // namespace kiplo
