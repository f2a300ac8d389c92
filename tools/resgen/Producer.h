#pragma once
// The resource generator's building blocks. A producer contributes jobs; each job writes one
// bundle file. Jobs are independent and run in parallel; output must depend only on the job's
// inputs (recipes under assets/ and fixed seeds), so that generation is reproducible.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiplo::resgen {

struct GenContext {
    std::filesystem::path assets; // recipe folder (the source tree's assets/)
    std::filesystem::path out;    // bundle folder being written
};

struct Job {
    std::string output; // path relative to the bundle folder, byte-exact
    // Writes the complete file to `dest` (a temporary name; the runner renames it into place).
    // Throws std::exception on failure.
    std::function<void(const std::filesystem::path& dest)> run;
    // What the file is made from (recipe text plus a version of the drawing code). With a cache
    // file, a job whose output exists and whose fingerprint is unchanged is skipped. Empty:
    // always run. Bump the version part whenever the code draws something different.
    std::string fingerprint;
};

class Producer {
public:
    virtual ~Producer() = default;
    virtual std::string_view name() const = 0;
    // Lists this producer's jobs; reading recipes happens here, so a bad recipe fails early.
    virtual std::vector<Job> jobs(const GenContext& ctx) const = 0;
};

// Every producer of the generator, in a fixed order.
std::vector<std::unique_ptr<Producer>> allProducers();

// A stable 64-bit seed for a resource name (FNV-1a), combined with a producer salt.
uint64_t seedFor(std::string_view name, uint64_t salt = 0);

struct RunOptions {
    unsigned threads = 0;               // 0: one per core
    std::vector<std::string> only;      // producer names; empty: all
    bool verbose = false;
    std::filesystem::path cacheFile;    // fingerprints of the last run; empty: no skipping
};

struct RunReport {
    size_t written = 0;
    size_t upToDate = 0; // skipped: output present, fingerprint unchanged
    std::vector<std::string> errors; // "<output>: <message>"
};

// Runs the selected producers' jobs into ctx.out. Each file is written under a temporary name
// and renamed into place, so an interrupted run never leaves a truncated resource. With a cache
// file, unchanged outputs are kept (see Job::fingerprint).
RunReport runProducers(const std::vector<std::unique_ptr<Producer>>& producers, const GenContext& ctx,
                       const RunOptions& options);

// Writes `bytes` to `path`, throwing on failure.
void writeFile(const std::filesystem::path& path, const void* bytes, size_t size);

} // namespace kiplo::resgen
