#pragma once
// Registration helper for kernel files: each file registers its kernels from a static
// initialiser (the kernels archive is linked whole, see CMakeLists.txt).
//
//   KIPLO_REGISTER_KERNELS(FilmGrain) { gpu::KernelRegistry::addPixelKernel(...); }

#include "gpu/Kernel.h"

#define KIPLO_REGISTER_KERNELS(family)                                                             \
    static void kiplo_register_##family();                                                         \
    namespace {                                                                                    \
    const bool kiplo_registered_##family = (kiplo_register_##family(), true);                      \
    }                                                                                              \
    static void kiplo_register_##family()
