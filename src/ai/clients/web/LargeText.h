#pragma once
// Room for text of many megabytes (request bodies, image data): reserved once, and for large
// sizes with the kernel asked for huge pages. The first touch of fresh memory costs a page fault
// per 4 KB page, which for a 50 MB body can outweigh the work of writing it.

#include <cstddef>
#include <string>

namespace kiplo::web {

void reserveText(std::string& text, std::size_t size);

} // namespace kiplo::web
