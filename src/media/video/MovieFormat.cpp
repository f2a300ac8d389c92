#include "media/video/MovieFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kiplo::media {

namespace {

bool at(const QByteArray& head, qsizetype offset, const char* text)
{
    const auto n = qsizetype(std::strlen(text));
    return head.size() >= offset + n && std::memcmp(head.constData() + offset, text, size_t(n)) == 0;
}

// The box format's file types: the major brand names the kind; stills share the format.
std::optional<MovieContainer> boxedMovie(const QByteArray& head)
{
    // A first box of 64-bit size (1) carries 8 more bytes before its payload.
    const bool largeSize = head.size() >= 4 && std::memcmp(head.constData(), "\0\0\0\1", 4) == 0;
    const qsizetype brand = largeSize ? 16 : 8;
    if (head.size() < brand + 4)
        return std::nullopt;
    const QByteArray major = head.mid(brand, 4);
    static constexpr std::array<const char*, 10> stills = {"heic", "heix", "hevc", "hevx", "heim",
                                                           "heis", "mif1", "msf1", "avif", "avis"};
    if (std::any_of(stills.begin(), stills.end(), [&](const char* s) { return major == s; }))
        return std::nullopt;
    if (major == "qt  ")
        return MovieContainer::quickTime;
    if (major.startsWith("M4V"))
        return MovieContainer::m4v;
    if (major.startsWith("3gp") || major.startsWith("3g2"))
        return MovieContainer::threeGpp;
    return MovieContainer::mpeg4;
}

} // namespace

std::optional<MovieContainer> sniffMovieContainer(const QByteArray& head)
{
    if (at(head, 4, "ftyp"))
        return boxedMovie(head);
    // QuickTime movies older than the file-type box start with one of these.
    for (const char* box : {"moov", "mdat", "wide", "free", "skip", "pnot"})
        if (at(head, 4, box))
            return MovieContainer::quickTime;
    if (at(head, 0, "RIFF") && at(head, 8, "AVI "))
        return MovieContainer::avi;
    if (head.startsWith(QByteArray("\x1A\x45\xDF\xA3", 4)))
        return head.contains("webm") ? MovieContainer::webm : MovieContainer::matroska;
    return std::nullopt;
}

} // namespace kiplo::media
