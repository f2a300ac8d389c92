/*
 * Gives the fuzz targets a check that aborts on failure, scratch folders, a deep value comparison
 * and a way to drain posted events. In a libFuzzer build it also prepares the process once, before
 * the first input. The environment is set first and the application object built after it.
 */
#include "FuzzSupport.h"

#include "fuzz_targets.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kiplo::fuzz {

void check(bool condition, std::string_view what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %.*s\n", int(what.size()), what.data());
    std::abort();
}

QString emptyFolder(const char* name)
{
    // The process id keeps parallel runs apart; within one process the same name gives the same
    // folder, so a later call deletes the earlier files.
    QDir dir(QDir::tempPath() + QStringLiteral("/kiplo-fuzz-%1/").arg(QCoreApplication::applicationPid())
             + QString::fromLatin1(name));
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}

bool sameValue(const Value& a, const Value& b)
{
    if (a.kind() != b.kind())
        return false;
    if (const double* x = a.asDouble())
        return *x == *b.asDouble() || (std::isnan(*x) && std::isnan(*b.asDouble()));
    if (const Array* x = a.asArray()) {
        const Array& y = *b.asArray();
        if (x->size() != y.size())
            return false;
        for (size_t i = 0; i < x->size(); ++i)
            if (!sameValue((*x)[i], y[i]))
                return false;
        return true;
    }
    if (const Dict* x = a.asDict()) {
        const Dict& y = *b.asDict();
        if (x->size() != y.size())
            return false;
        // Walks both in step, which stays in bounds only because the sizes matched above; keys are
        // compared by position.
        for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
            if (i->first != j->first || !sameValue(i->second, j->second))
                return false;
        return true;
    }
    return a == b;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace kiplo::fuzz

#ifdef KIPLO_LIBFUZZER
#include <QGuiApplication>

// libFuzzer's set-up: the application object the platform layer and the decoders expect,
// offscreen, quiet, with a home of its own.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KIPLO_QUIET", "1");
    const QString home = QDir::tempPath() + QStringLiteral("/kiplo-fuzz-home-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(home);
    qputenv("KIPLO_HOME", home.toUtf8());
    // Static, so it outlives this call. Qt reads the platform variable while the application is
    // built, so that has to be set above.
    static QGuiApplication app(*argc, *argv);
    return 0;
}
#endif
