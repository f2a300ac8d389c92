/*
 * Runs the jobs that write the generated resource files and skips those whose outputs are up to
 * date. runProducers() gathers the jobs, compares their fingerprints with the cache read by
 * readCache(), lets several threads work through the rest, and stores the new state with
 * writeCache(). Jobs and cache are written under a temporary name and then renamed, so a failed
 * write leaves the old file in place. Failures of single jobs are collected in the report and do
 * not stop the others.
 */
#include "Producer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace kiplo::resgen {

// FNV-1a over the name's bytes, with the salt mixed into the start value. Changing it changes what
// is drawn from these seeds.
uint64_t seedFor(std::string_view name, uint64_t salt)
{
    uint64_t h = 14695981039346656037ull ^ salt;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

void writeFile(const std::filesystem::path& path, const void* bytes, size_t size)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        throw std::runtime_error("cannot open " + path.string() + " for writing");
    f.write(static_cast<const char*>(bytes), std::streamsize(size));
    // Closing first flushes the buffer, so a late failure such as a full disk is seen by the check
    // below and not lost in the destructor.
    f.close();
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

namespace {

std::map<std::string, std::string> readCache(const std::filesystem::path& file)
{
    std::map<std::string, std::string> cache;
    std::ifstream in(file);
    if (!in)
        return cache;
    try {
        const auto doc = nlohmann::json::parse(in);
        for (const auto& [key, value] : doc.items())
            if (value.is_string())
                cache[key] = value.get<std::string>();
    } catch (const nlohmann::json::exception&) {
        cache.clear(); // a damaged cache only costs a full run
    }
    return cache;
}

void writeCache(const std::filesystem::path& file, const std::map<std::string, std::string>& cache)
{
    const std::string text = nlohmann::json(cache).dump(1);
    auto tmp = file;
    tmp += ".part";
    std::filesystem::create_directories(file.parent_path());
    writeFile(tmp, text.data(), text.size());
    std::filesystem::rename(tmp, file);
}

} // namespace

RunReport runProducers(const std::vector<std::unique_ptr<Producer>>& producers, const GenContext& ctx,
                       const RunOptions& options)
{
    RunReport report;
    std::vector<Job> jobs;
    std::set<std::string> seen;
    for (const auto& p : producers) {
        if (!options.only.empty()
            && std::find(options.only.begin(), options.only.end(), p->name()) == options.only.end())
            continue;
        std::vector<Job> list;
        try {
            list = p->jobs(ctx);
        } catch (const std::exception& e) {
            report.errors.push_back(std::string(p->name()) + ": " + e.what());
            continue;
        }
        for (auto& j : list) {
            // The first producer of an output wins; two jobs with one output would also share a
            // temporary file.
            if (!seen.insert(j.output).second) {
                report.errors.push_back(j.output + ": produced twice");
                continue;
            }
            jobs.push_back(std::move(j));
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(ctx.out, ec);
    if (ec) {
        report.errors.push_back(ctx.out.string() + ": " + ec.message());
        return report;
    }

    const bool caching = !options.cacheFile.empty();
    const auto previous = caching ? readCache(options.cacheFile) : std::map<std::string, std::string>{};
    // One char per job and not vector<bool>, whose packed bits could not be written by several
    // workers at once.
    std::vector<char> done(jobs.size(), 0);
    std::vector<size_t> pendingIndex;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        const auto it = previous.find(job.output);
        // A job with an empty fingerprint runs each time, and a deleted output is made again even
        // if its fingerprint matches.
        if (caching && !job.fingerprint.empty() && it != previous.end() && it->second == job.fingerprint
            && std::filesystem::exists(ctx.out / job.output)) {
            done[i] = 1;
            ++report.upToDate;
        } else {
            pendingIndex.push_back(i);
        }
    }

    std::atomic<size_t> next{0};
    std::atomic<size_t> written{0};
    std::mutex errorMutex;
    auto worker = [&] {
        // Each increment of next claims one entry: with two pending jobs the workers get 0, 1, 2
        // and so on, and those at 2 or above stop.
        for (size_t k = next++; k < pendingIndex.size(); k = next++) {
            const size_t i = pendingIndex[k];
            const Job& job = jobs[i];
            const auto dest = ctx.out / job.output;
            auto tmp = dest;
            tmp += ".part";
            try {
                std::filesystem::create_directories(dest.parent_path());
                job.run(tmp);
                std::filesystem::rename(tmp, dest);
                done[i] = 1;
                ++written;
                if (options.verbose)
                    std::printf("wrote %s\n", job.output.c_str());
            } catch (const std::exception& e) {
                // done stays 0 here, so the cache entry is dropped below and the next run tries
                // again.
                std::error_code ignored;
                std::filesystem::remove(tmp, ignored);
                std::lock_guard lock(errorMutex);
                report.errors.push_back(job.output + ": " + e.what());
            }
        }
    };
    unsigned n = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    // No more threads than jobs: 8 cores and 3 pending jobs give 3, the calling thread being one
    // of them.
    n = unsigned(std::min<size_t>(n, std::max<size_t>(1, pendingIndex.size())));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t)
        threads.emplace_back(worker);
    worker();
    // done and report.errors are used without the lock from here on, so the workers must have
    // finished.
    for (auto& t : threads)
        t.join();
    report.written = written;

    if (caching) {
        // Keep entries of producers not run this time; record what is now on disk.
        std::map<std::string, std::string> cache = previous;
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (done[i] && !jobs[i].fingerprint.empty())
                cache[jobs[i].output] = jobs[i].fingerprint;
            else
                cache.erase(jobs[i].output);
        }
        try {
            writeCache(options.cacheFile, cache);
        } catch (const std::exception& e) {
            report.errors.push_back(options.cacheFile.string() + ": " + e.what());
        }
    }
    // Threads may fail in varying order; sorting makes the report repeatable.
    std::sort(report.errors.begin(), report.errors.end());
    return report;
}

} // namespace kiplo::resgen
