// Every fuzz target on its corpus (the seeds and each input that once failed), then on a short,
// fixed run of mutations of those seeds. scripts/fuzz.sh runs the same targets under libFuzzer.
#include "fuzz_targets.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::pair<QString, Bytes>> corpusOf(const char* target)
{
    std::vector<std::pair<QString, Bytes>> files;
    const QDir dir(kiplo::testing::sourcePath(QStringLiteral("tests/fuzz/corpus/") + QString::fromLatin1(target)));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        QFile f(info.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        files.emplace_back(info.fileName(), Bytes(bytes.begin(), bytes.end()));
    }
    return files;
}

// One of the mutations a fuzzer makes: flipped bits, set bytes, inserted or removed runs, a run
// repeated, a cut end, a splice of two inputs, a run of brackets.
Bytes mutated(const Bytes& seed, const Bytes& other, std::mt19937& random)
{
    Bytes out = seed;
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
    const int steps = 1 + int(random() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (random() % 8) {
        case 0:
            if (!out.empty())
                out[pick(out.size())] ^= std::uint8_t(1u << (random() % 8));
            break;
        case 1:
            if (!out.empty())
                out[pick(out.size())] = std::uint8_t(random() % 4 == 0 ? 0xFF : random());
            break;
        case 2: {
            const size_t at = pick(out.size() + 1);
            Bytes run(1 + pick(16));
            for (auto& b : run)
                b = std::uint8_t(random());
            out.insert(out.begin() + std::ptrdiff_t(at), run.begin(), run.end());
            break;
        }
        case 3:
            if (!out.empty()) {
                const size_t at = pick(out.size());
                out.erase(out.begin() + std::ptrdiff_t(at),
                          out.begin() + std::ptrdiff_t(std::min(out.size(), at + 1 + pick(64))));
            }
            break;
        case 4:
            if (!out.empty()) {
                const size_t at = pick(out.size());
                const Bytes run(out.begin() + std::ptrdiff_t(at),
                                out.begin() + std::ptrdiff_t(std::min(out.size(), at + 1 + pick(32))));
                out.insert(out.begin() + std::ptrdiff_t(pick(out.size() + 1)), run.begin(), run.end());
            }
            break;
        case 5: out.resize(pick(out.size() + 1)); break;
        case 6: {
            const size_t keep = pick(out.size() + 1), from = pick(other.size() + 1);
            out.resize(keep);
            out.insert(out.end(), other.begin() + std::ptrdiff_t(from), other.end());
            break;
        }
        case 7: {
            const size_t at = pick(out.size() + 1);
            out.insert(out.begin() + std::ptrdiff_t(at), 1 + pick(200), std::uint8_t(random() % 2 ? '[' : '{'));
            break;
        }
        }
    }
    return out;
}

} // namespace

TEST(FuzzTargets, EveryTargetRunsItsCorpusAndAShortRunOfMutations)
{
    for (const auto& target : kiplo::fuzz::kTargets) {
        SCOPED_TRACE(target.name);
        const auto corpus = corpusOf(target.name);
        ASSERT_FALSE(corpus.empty()) << "no corpus for " << target.name;
        for (const auto& [name, bytes] : corpus) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
        }
        // The same mutations every run: a failure here repeats.
        std::mt19937 random(20260101);
        for (int i = 0; i < 1000; ++i) {
            const Bytes input = mutated(corpus[random() % corpus.size()].second,
                                        corpus[random() % corpus.size()].second, random);
            ASSERT_EQ(target.run(input.data(), input.size()), 0) << "mutation " << i;
        }
    }
}

// scripts/fuzz.sh and the CMake file take the targets from the <name>_fuzz.cpp files; test_fuzz
// runs the list above, and both READMEs name them for the reader.
TEST(FuzzTargets, EveryFuzzFileIsATargetNamedInTheReadmes)
{
    std::vector<std::string> files, targets;
    for (QString file : QDir(kiplo::testing::sourcePath(QStringLiteral("tests/fuzz")))
                            .entryList({QStringLiteral("*_fuzz.cpp")}, QDir::Files)) {
        file.chop(int(qstrlen("_fuzz.cpp")));
        files.push_back(file.toStdString());
    }
    for (const auto& target : kiplo::fuzz::kTargets)
        targets.emplace_back(target.name);
    std::sort(files.begin(), files.end());
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(files, targets);

    for (const char* readme : {"README.md", "tests/fuzz/README.md"}) {
        QFile f(kiplo::testing::sourcePath(QString::fromLatin1(readme)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << readme;
        const QByteArray text = f.readAll();
        for (const auto& target : kiplo::fuzz::kTargets)
            EXPECT_TRUE(text.contains(target.name)) << target.name << " is not named in " << readme;
    }
}
