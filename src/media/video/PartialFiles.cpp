// The partial files that writers and remuxes ended mid-way leave beside their destinations.

#include "media/video/VideoWriter.h"

#include "platform/HomeLock.h"
#include "platform/Log.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace kiplo::media {

namespace {

// "<name>" of ".<name>.<16 hex digits>.part" (ff::temporaryPathFor); empty for other names.
std::string partialDestination(const std::string& name)
{
    constexpr size_t kHex = 16;
    const std::string suffix = ".part";
    // The shortest match has 24 characters: two dots, one for the name, 16 digits and the suffix.
    if (name.size() < 2 + 1 + kHex + suffix.size() || name.front() != '.' || !name.ends_with(suffix))
        return {};
    const size_t hex = name.size() - suffix.size() - kHex;
    if (name[hex - 1] != '.' ||
        !std::all_of(name.begin() + long(hex), name.begin() + long(hex + kHex),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return {};
    // For ".a.0123456789abcdef.part" the digits start at 24 - 5 - 16 = 3, and one character from
    // index 1 gives "a". Dots inside the name do no harm, as positions count from the end.
    return name.substr(1, hex - 2);
}

} // namespace

int removeAbandonedPartialFiles(const std::string& folder, const std::function<bool(const std::string&)>& isDestination,
                                std::chrono::seconds age)
{
    std::error_code ec;
    // The status is taken without following links, so a folder that is itself a symbolic link is
    // left alone.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return 0;
    const auto before = fs::file_time_type::clock::now() - age;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string destination = partialDestination(it->path().filename().string());
        if (destination.empty() || !isDestination(destination))
            continue;
        // Kept apart from ec, which ends the loop: trouble with one file only skips that file.
        std::error_code e;
        // A file written after the cutoff stays, since its writer may still be at work. The error
        // is tested last, once both calls could have set it.
        if (!fs::is_regular_file(fs::symlink_status(it->path(), e)) || fs::last_write_time(it->path(), e) > before || e)
            continue;
        if (fs::remove(it->path(), e)) {
            ++removed;
            log("🧹 [VideoWriter] removed " + it->path().string() + ", which an ended write left unfinished");
        }
    }
    return removed;
}

std::chrono::seconds abandonedInHomeAfter()
{
    // Holding the home lock drops the waiting time to zero; otherwise a partial file must have
    // gone unwritten for an hour.
    return HomeLock::heldByThisProcess() ? std::chrono::seconds(0) : std::chrono::seconds(std::chrono::hours(1));
}

} // namespace kiplo::media
