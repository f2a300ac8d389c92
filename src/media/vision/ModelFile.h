#pragma once
// Internal to the media layer: a trained model's file checked against its SHA-256, and models
// loaded once per path and process.

#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kiplo::media::detail {

// The file's SHA-256 in lower-case hex; empty when it cannot be read.
QString sha256OfFile(const QString& path);

// Why the model file at `path` (named `file` in the bundle) cannot be used: "<kind> model
// missing: …" or "<kind> model altered (its SHA-256 differs): …"; empty when it is sound.
QString modelFileProblem(const QString& path, const char* file, const char* sha256, const QString& kind);

// `Model::load(path, &why)` once per path and process: every caller shares the model, and when
// it cannot be loaded `fallback` (a log line with %1 for the reason) is logged once.
template <class Model>
std::shared_ptr<Model> sharedModel(const QString& path, QString* error, const QString& fallback)
{
    struct Loaded {
        std::mutex mutex;
        std::map<QString, std::pair<std::shared_ptr<Model>, QString>> byPath;
    };
    static SharedInstance<Loaded> instance;
    Loaded& loaded = instance.get();
    std::unique_lock lock(loaded.mutex);
    auto it = loaded.byPath.find(path);
    if (it == loaded.byPath.end()) {
        QString why;
        auto model = Model::load(path, &why);
        it = loaded.byPath.emplace(path, std::make_pair(model, why)).first;
        lock.unlock();
        if (!model)
            log(fallback.arg(why));
    }
    if (!it->second.first && error)
        *error = it->second.second;
    return it->second.first;
}

} // namespace kiplo::media::detail
