#include "Producer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace kiplo::resgen {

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
    f.close();
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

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

    std::atomic<size_t> next{0};
    std::atomic<size_t> written{0};
    std::mutex errorMutex;
    auto worker = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const Job& job = jobs[i];
            const auto dest = ctx.out / job.output;
            auto tmp = dest;
            tmp += ".part";
            try {
                std::filesystem::create_directories(dest.parent_path());
                job.run(tmp);
                std::filesystem::rename(tmp, dest);
                ++written;
                if (options.verbose)
                    std::printf("wrote %s\n", job.output.c_str());
            } catch (const std::exception& e) {
                std::error_code ignored;
                std::filesystem::remove(tmp, ignored);
                std::lock_guard lock(errorMutex);
                report.errors.push_back(job.output + ": " + e.what());
            }
        }
    };
    unsigned n = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    n = unsigned(std::min<size_t>(n, std::max<size_t>(1, jobs.size())));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t)
        threads.emplace_back(worker);
    worker();
    for (auto& t : threads)
        t.join();
    report.written = written;
    std::sort(report.errors.begin(), report.errors.end());
    return report;
}

} // namespace kiplo::resgen
