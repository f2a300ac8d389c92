#pragma once
// The editors' serial render queues, one per editor, made on first use and shared by the
// process: every run of an editor's chain goes through its queue, so a chain never runs twice
// at once. Work handed to them holds the process's end until it has run: the process's last step
// waits for it before the state it uses goes.

#include <memory>

namespace kiplo {

class DispatchQueue;

enum class EditorRenderQueue { photo, video };

std::shared_ptr<DispatchQueue> editorRenderQueue(EditorRenderQueue which);

} // namespace kiplo
