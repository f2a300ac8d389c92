/*
 * Adds a text item to a finished movie by rewriting its header in place. It walks the top-level
 * boxes to find moov, loads that box whole, inserts the item into udta or a new udta at the end,
 * and writes the box back at its old offset. Sizes are corrected from the inside out: item, udta,
 * then moov. All checks come before the first write, so a refused file stays unchanged.
 */
#include "media/video/MovieBoxes.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace kiplo::media::boxes {

namespace {

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint64_t read64(const uint8_t* p)
{
    return uint64_t(read32(p)) << 32 | read32(p + 4);
}

void write32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void append32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    write32(b, v);
    out.insert(out.end(), b, b + 4);
}

} // namespace

bool appendUserDataText(const std::string& path, const char type[4], const std::string& text, std::string& error)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) {
        error = "Cannot open " + path;
        return false;
    }
    file.seekg(0, std::ios::end);
    const uint64_t fileSize = uint64_t(file.tellg());

    // Find the top-level movie header and check that it ends the file.
    uint64_t offset = 0, moovOffset = 0, moovSize = 0;
    while (offset + 8 <= fileSize) {
        uint8_t head[16];
        file.seekg(std::streamoff(offset));
        file.read(reinterpret_cast<char*>(head), 8);
        uint64_t size = read32(head);
        // Size 1 means that the real size follows the type as 64 bits; size 0 means that the box
        // runs to the end of the file.
        if (size == 1) {
            file.read(reinterpret_cast<char*>(head + 8), 8);
            size = read64(head + 8);
        } else if (size == 0) {
            size = fileSize - offset;
        }
        // A size below 8 could not even cover the box's own header, and a zero step would keep
        // this loop from ending.
        if (size < 8 || offset + size > fileSize) {
            error = "Damaged box layout in " + path;
            return false;
        }
        if (std::memcmp(head + 4, "moov", 4) == 0) {
            moovOffset = offset;
            moovSize = size;
        }
        offset += size;
    }
    // The box grows, so anything behind it would be overwritten. The 64 MiB cap bounds the memory
    // taken below.
    if (moovSize == 0 || moovOffset + moovSize != fileSize || moovSize > (64u << 20)) {
        error = "The movie header is not at the end of " + path;
        return false;
    }

    std::vector<uint8_t> moov(moovSize);
    file.seekg(std::streamoff(moovOffset));
    file.read(reinterpret_cast<char*>(moov.data()), std::streamsize(moovSize));
    // The stored 32-bit size must be the real one, since the edit rewrites just that field. This
    // turns away a moov whose size field holds 0 or 1.
    if (!file || read32(moov.data()) != moovSize) {
        error = "Cannot read the movie header of " + path;
        return false;
    }

    // The text item: size, type, text length, language (English, packed ISO 639-2), text.
    std::vector<uint8_t> item;
    // The 12 bytes are 4 each for size and type and 2 each for text length and language, so a text
    // of 5 bytes makes an item of 17.
    append32(item, uint32_t(12 + text.size()));
    item.insert(item.end(), type, type + 4);
    item.push_back(uint8_t(text.size() >> 8));
    item.push_back(uint8_t(text.size()));
    // The letters e, n, g count as 5, 14, 7 in five bits each: 5 · 1024 + 14 · 32 + 7 = 0x15c7.
    item.push_back(0x15);
    item.push_back(0xc7);
    item.insert(item.end(), text.begin(), text.end());

    // Children start at offset 8, so 0 can stand for "no udta found".
    size_t udta = 0;
    for (size_t p = 8; p + 8 <= moov.size();) {
        const uint32_t size = read32(&moov[p]);
        if (size < 8 || p + size > moov.size())
            break;
        if (std::memcmp(&moov[p + 4], "udta", 4) == 0)
            udta = p;
        p += size;
    }
    if (udta) {
        const uint32_t udtaSize = read32(&moov[udta]);
        // Some writers end the user data with a 32-bit zero terminator: insert before it.
        size_t at = udta + udtaSize;
        // At least 12 bytes are needed for a terminator to lie behind the 8-byte header. A udta of
        // just 12 takes the item at its offset 8.
        if (udtaSize >= 12 && read32(&moov[at - 4]) == 0)
            at -= 4;
        moov.insert(moov.begin() + std::ptrdiff_t(at), item.begin(), item.end());
        write32(&moov[udta], uint32_t(udtaSize + item.size()));
    } else {
        std::vector<uint8_t> box;
        append32(box, uint32_t(8 + item.size()));
        box.insert(box.end(), {'u', 'd', 't', 'a'});
        box.insert(box.end(), item.begin(), item.end());
        moov.insert(moov.end(), box.begin(), box.end());
    }
    write32(moov.data(), uint32_t(moov.size()));

    file.seekp(std::streamoff(moovOffset));
    file.write(reinterpret_cast<const char*>(moov.data()), std::streamsize(moov.size()));
    file.flush();
    if (!file) {
        error = "Cannot write " + path;
        return false;
    }
    return true;
}

} // namespace kiplo::media::boxes
