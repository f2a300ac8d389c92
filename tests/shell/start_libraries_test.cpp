// What the dynamic loader loads before main: not FFmpeg or libcurl (with the hundred libraries
// they load), which load when first called; FFmpeg's can be loaded ahead on demand.
#include "media/video/VideoLibraries.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The libraries this program's executable names as needed (its DT_NEEDED entries).
std::vector<std::string> neededLibraries()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const std::string elf{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> needed;
    if (elf.size() < sizeof(Elf64_Ehdr))
        return needed;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(elf.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(elf.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNAMIC)
            continue;
        const char* strings = elf.data() + sections[sections[i].sh_link].sh_offset;
        const auto* dynamic = reinterpret_cast<const Elf64_Dyn*>(elf.data() + sections[i].sh_offset);
        for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Dyn) && dynamic[k].d_tag != DT_NULL; ++k)
            if (dynamic[k].d_tag == DT_NEEDED)
                needed.emplace_back(strings + dynamic[k].d_un.d_val);
    }
    return needed;
}

// Whether a library whose path holds `name` is loaded in this process.
bool loaded(const std::string& name)
{
    struct Search {
        const std::string& name;
        bool found = false;
    } search{name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::string(info->dlpi_name).find(s->name) != std::string::npos)
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

} // namespace

TEST(StartLibraries, FFmpegAndCurlLoadWhenFirstCalledNotBeforeMain)
{
#ifndef __x86_64__
    GTEST_SKIP() << "the lazy entries are x86-64 code: elsewhere the libraries are linked as usual";
#endif
    const std::vector<std::string> needed = neededLibraries();
    ASSERT_FALSE(needed.empty());
    for (const std::string& library : needed)
        for (const char* lazy : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libcurl"})
            EXPECT_EQ(library.find(lazy), std::string::npos) << library;

    kiplo::media::loadVideoLibraries();
    for (const char* library : {"libavcodec.so", "libavformat.so", "libavutil.so", "libswscale.so", "libswresample.so"})
        EXPECT_TRUE(loaded(library)) << library;
}
