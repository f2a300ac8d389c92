// kiplo_resgen: writes the generated bundle resources.
//   kiplo_resgen --assets <recipes folder> --out <bundle folder> [--cache <file>] [--only <producer>]...
//                [--threads N] [--verbose]
//   kiplo_resgen --list      prints the producers and the files each one writes
#include "Producer.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kiplo::resgen;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: kiplo_resgen --assets DIR --out DIR [--cache FILE] [--only PRODUCER]... [--threads N] "
                         "[--verbose] [--list]\n");
    return 2;
}

} // namespace

// Exit codes: 0 for success or a listing, 1 when the run reported errors, 2 for a bad command
// line.
int main(int argc, char** argv)
{
    GenContext ctx;
    RunOptions options;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop never reads a value as an
        // option. With "--out" last there is nothing left to take, and the null result leads to
        // usage().
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--assets") {
            if (auto v = value()) ctx.assets = v; else return usage();
        } else if (arg == "--out") {
            if (auto v = value()) ctx.out = v; else return usage();
        } else if (arg == "--only") {
            if (auto v = value()) options.only.emplace_back(v); else return usage();
        } else if (arg == "--cache") {
            if (auto v = value()) options.cacheFile = v; else return usage();
        } else if (arg == "--threads") {
            // strtoul stops at the first non-digit: "8x" gives 8, and "abc" gives 0 without an
            // error.
            if (auto v = value()) options.threads = unsigned(std::strtoul(v, nullptr, 10)); else return usage();
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--list") {
            list = true;
        } else {
            return usage();
        }
    }
    // Listing writes no files, so it can do without --out, but --assets is required in both modes.
    if (ctx.assets.empty() || (ctx.out.empty() && !list))
        return usage();

    // Text and vector drawing need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it. A
    // value already in the environment wins over offscreen.
    QGuiApplication app(argc, argv);

    const auto producers = allProducers();
    if (list) {
        for (const auto& p : producers) {
            // The precision bounds the print by the name's size, so no terminating null is needed.
            std::printf("%.*s\n", int(p->name().size()), p->name().data());
            // Caught per producer, so one that throws shows an error in place of its files and the
            // listing goes on.
            try {
                for (const auto& j : p->jobs(ctx))
                    std::printf("  %s\n", j.output.c_str());
            } catch (const std::exception& e) {
                std::printf("  error: %s\n", e.what());
            }
        }
        return 0;
    }

    const auto start = std::chrono::steady_clock::now();
    const RunReport report = runProducers(producers, ctx, options);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    for (const auto& e : report.errors)
        std::fprintf(stderr, "kiplo_resgen: error: %s\n", e.c_str());
    std::printf("kiplo_resgen: %zu files written, %zu up to date, %lld ms\n", report.written, report.upToDate,
                static_cast<long long>(ms.count()));
    return report.errors.empty() ? 0 : 1;
}
