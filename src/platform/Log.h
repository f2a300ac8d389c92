#pragma once
// Console logging of the system's own lines, printed exactly as given (UTF-8: emoji,
// Korean). KIPLO_QUIET=1 silences the console; a sink (tests) still sees every line.
// Never pass a secret.

#include <QString>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace kiplo {

void log(std::string_view line);
void log(const QString& line);
inline void log(const char* line) { log(std::string_view(line)); }

// Like a print of several items: joined with single spaces.
template <class... Args>
void print(const Args&... args);

// Text forms of numbers as the system prints them: shortest round-trip digits, at least one
// decimal ("1.0", "0.5", "1e-05"); float uses float precision.
std::string toText(double v);
std::string toText(float v);
inline std::string toText(int v) { return std::to_string(v); }
inline std::string toText(long v) { return std::to_string(v); }
inline std::string toText(unsigned long v) { return std::to_string(v); }
inline std::string toText(bool v) { return v ? "true" : "false"; }
inline std::string toText(const std::string& v) { return v; }
inline std::string toText(const char* v) { return v; }
inline std::string toText(const QString& v) { return v.toStdString(); }
// A number with a fixed count of decimals, as printf's "%.Nf" writes it ("0.125" for 3).
std::string toFixed(double v, int decimals);

// Receives every line (in addition to the console). Returns the previous sink.
using LogSink = std::function<void(const std::string&)>;
LogSink setLogSink(LogSink sink);
bool logQuiet();

// Text from elsewhere made fit for the log: every deployment value (platform/Configuration.h) of
// 4 bytes or more, plain or in any escaped spelling (escapes::withoutValues), and the query of
// every URL replaced by "<redacted>", as is a password in a URL.
QString redactedForLog(const QString& text);
// Routes Qt's own messages through log(), redacted: "⚠️ [Qt] <category>: <message>" (ℹ️ for
// debug and info, ❌ for critical and fatal). The application and kiplo-lab install it first.
void installQtMessageHandler();

template <class... Args>
void print(const Args&... args)
{
    std::string line;
    bool first = true;
    ((line += (first ? "" : " "), line += toText(args), first = false), ...);
    log(std::string_view(line));
}

} // namespace kiplo
