#include "platform/Log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace kiplo {

namespace {
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
LogSink& sinkRef()
{
    static LogSink s;
    return s;
}

template <class F>
std::string shortest(F v)
{
    if (v != v)
        return "nan";
    if (v == F(1) / F(0))
        return "inf";
    if (v == -F(1) / F(0))
        return "-inf";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, p);
    if (s.find_first_of(".en") == std::string::npos)
        s += ".0";
    return s;
}
} // namespace

bool logQuiet()
{
    static const bool quiet = qEnvironmentVariable("KIPLO_QUIET") == QLatin1String("1");
    return quiet;
}

void log(std::string_view line)
{
    std::lock_guard lock(logMutex());
    if (!logQuiet()) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (auto& s = sinkRef())
        s(std::string(line));
}

void log(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    log(std::string_view(utf8.constData(), size_t(utf8.size())));
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(logMutex());
    return std::exchange(sinkRef(), std::move(sink));
}

std::string toText(double v) { return shortest(v); }
std::string toText(float v) { return shortest(v); }

std::string toFixed(double v, int decimals)
{
    char buffer[400]; // the longest double with 17 decimals fits
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 17), v);
    return buffer;
}

} // namespace kiplo
