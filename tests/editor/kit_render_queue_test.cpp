// The editors' render queues live as long as the process and hold its end: a chain running as the
// process ends is finished before the state it uses goes.
#include "EndGate.h"

#include "editor/kit/EditorRenderQueue.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

namespace kiplo {
namespace {

// In a process of its own: a render waiting at the gate on the editor's queue as the process ends
// (EndGate: exits with 6 when it had run before the end's wait returned, else 9).
[[noreturn]] void endWhileRenderingFor(EditorRenderQueue which)
{
    const testing::EndGate gate;
    editorRenderQueue(which)->async(gate.gatedWork());
    gate.end(6);
}

TEST(EditorRenderQueueDeathTest, ARenderUnderWayHoldsTheProcessEndUntilItHasRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const EditorRenderQueue which : {EditorRenderQueue::photo, EditorRenderQueue::video})
        EXPECT_EXIT(endWhileRenderingFor(which), ::testing::ExitedWithCode(6), "the end's wait returned")
            << (which == EditorRenderQueue::photo ? "photo" : "video");
}

} // namespace
} // namespace kiplo
