/*
 * Writes lines to standard output and to an optional sink under one mutex, so lines from different
 * threads do not mix. Once the handler is installed, Qt's messages are redacted and take the same
 * path. A direct log() call writes its text as given, so its caller must redact first. Numbers are
 * turned into text here too, in shortest or fixed form.
 */
#include "platform/Log.h"

#include "platform/Configuration.h"
#include "platform/EscapedText.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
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

// Gives the fewest digits that read back as the same value, and keeps the result recognisable as a
// floating-point number: 3 becomes "3.0", while "0.5" and "1e+20" stay as they are.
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
    // Read once, at the first call; later changes to the environment have no effect.
    static const bool quiet = qEnvironmentVariable("KIPLO_QUIET") == QLatin1String("1");
    return quiet;
}

// Quiet mode silences standard output only; the sink still gets the line. The sink runs with the
// mutex held, so it must not call log() or setLogSink(), nor cause a Qt message that is routed
// back here.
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

// Returns the former sink so that the caller can put it back. Taking the mutex waits for a line in
// progress, so log() no longer uses the former sink afterwards.
LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(logMutex());
    return std::exchange(sinkRef(), std::move(sink));
}

QString redactedForLog(const QString& text)
{
    static const QString hidden = QString::fromUtf8(escapes::kHidden.data(), qsizetype(escapes::kHidden.size()));
    // Deployment values in any spelling, escaped or not; short ones ("1", "yes") are left alone.
    const QString out =
        QString::fromStdString(escapes::withoutValues(text.toStdString(), Configuration::knownValues()));
    // scheme:[//user:password@]…?query#fragment: the password and the query go.
    static const QRegularExpression url(QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.\-]*:)([^\s'"<>]*))"));
    static const QRegularExpression password(QStringLiteral(R"(^//([^/@:]*):[^/@]*@)"));
    QString result;
    qsizetype last = 0;
    for (auto it = url.globalMatch(out); it.hasNext();) {
        const auto match = it.next();
        QString rest = match.captured(2);
        rest.replace(password, QStringLiteral("//\\1:") + hidden + u'@');
        // With k=v as the query, "?k=v#end" keeps its question mark and "#end", and only k=v is
        // replaced.
        if (const qsizetype query = rest.indexOf(u'?'); query >= 0) {
            const qsizetype fragment = rest.indexOf(u'#', query);
            rest = rest.left(query + 1) + hidden + (fragment >= 0 ? rest.mid(fragment) : QString());
        }
        result += out.mid(last, match.capturedStart() - last) + match.captured(1) + rest;
        last = match.capturedEnd();
    }
    result += out.mid(last);
    return result;
}

namespace {

void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* marker = "⚠️";
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg: marker = "ℹ️"; break;
    case QtWarningMsg: break;
    case QtCriticalMsg:
    case QtFatalMsg: marker = "❌"; break;
    }
    // "default" is the category Qt gives to messages without one, so it is left out.
    const QString category = context.category && std::strcmp(context.category, "default") != 0
                               ? QString::fromUtf8(context.category) + QStringLiteral(": ")
                               : QString();
    log(QString::fromUtf8(marker) + QStringLiteral(" [Qt] ") + category + redactedForLog(message));
}

} // namespace

void installQtMessageHandler() { qInstallMessageHandler(routeQtMessage); }

std::string toText(double v) { return shortest(v); }
std::string toText(float v) { return shortest(v); }

std::string toFixed(double v, int decimals)
{
    // The longest case is a sign, 309 digits, the point, 17 decimals and the final zero byte: 329
    // bytes. Clamping `decimals` keeps to that bound, so 20 is treated as 17 and -1 as 0.
    char buffer[400]; // the longest double with 17 decimals fits
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 17), v);
    return buffer;
}

} // namespace kiplo
