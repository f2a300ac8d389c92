#pragma once
// The render pool's large blocks for other owners (pixel buffers): memory that goes back to the
// pool, to be handed out again, when its last holder lets go.

#include <cstddef>
#include <memory>

namespace kiplo::gpu::detail {

// Blocks from this size come from the pool; smaller ones from the ordinary allocator.
inline constexpr size_t kPooledBlockFrom = size_t(1) << 20;

// At least `bytes` on a 64-byte boundary (a fresh block, or a kept one with old contents); null
// when no memory is left.
std::shared_ptr<void> pooledBlock(size_t bytes);

} // namespace kiplo::gpu::detail
