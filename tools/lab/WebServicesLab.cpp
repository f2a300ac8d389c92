// kiplo-lab fake-ai-service: the local stand-in of both image services, until stopped.
// kiplo-lab predict: a photo through a prediction-service client (the configured service, or the
// fake started in this process), polls printed as they come.
// kiplo-lab generate: a photo through a generative-image client, the same way.

#include "FakeAiService.h"
#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/GeminiImageService.h"
#include "ai/clients/GenerativeClients.h"
#include "ai/clients/ReplicateModels.h"
#include "ai/clients/SecureAPIManager.h"
#include "ai/clients/web/ServiceConfiguration.h"
#include "ai/clients/web/ServiceTask.h"
#include "platform/Configuration.h"
#include "gpu/PhotoReader.h"
#include "lab/Lab.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace kiplo::lab {

namespace {

std::mutex printMutex;

void say(const std::string& line)
{
    std::lock_guard lock(printMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// "--mode M" and "--reply R" for a fake; none when either is not one the fake knows.
std::optional<fake::FakeAiService::Options> fakeOptions(QStringList& args, const char* command)
{
    fake::FakeAiService::Options options;
    if (auto mode = takeOption(args, "--mode"))
        options.mode = mode->toStdString();
    if (auto reply = takeOption(args, "--reply"))
        options.reply = reply->toStdString();
    if (!fake::FakeAiService::validMode(options.mode) || !fake::FakeAiService::validReply(options.reply)) {
        std::fprintf(stderr, "%s: --mode is ok, failed, no-image or http:CODE; --reply object, list, stream or text\n",
                     command);
        return std::nullopt;
    }
    return options;
}


// The stand-in started and the configuration pointed at it (this process's environment).
std::unique_ptr<fake::FakeAiService> startFake(const fake::FakeAiService::Options& options, const char* command,
                                               const std::string& token, const std::string& key)
{
    auto service = std::make_unique<fake::FakeAiService>(options);
    if (!service->start()) {
        std::fprintf(stderr, "%s: the fake service cannot listen\n", command);
        return nullptr;
    }
    service->exportToEnvironment(token, key);
    return service;
}

// "COMMAND: wrote OUT WxH<tail>" or "COMMAND: failed: …", then what the stand-in received; the
// exit status.
int report(const std::string& command, const std::optional<web::ServiceTask::Result>& result, const QString& path,
           bool png, const std::string& tail, const fake::FakeAiService* service)
{
    int status = 0;
    if (!result || !*result) {
        say(command + ": failed: " + (result ? web::describe(result->error()) : std::string("no answer")));
        status = 1;
    } else {
        QFile out(path);
        const QByteArray bytes = png ? (*result)->pngData() : (*result)->jpegData(0.95);
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            say(command + ": failed: cannot write " + path.toStdString());
            status = 1;
        } else {
            const QSize size = (*result)->pixelSize();
            say(command + ": wrote " + path.toStdString() + " " + std::to_string(size.width()) + "x" +
                std::to_string(size.height()) + tail);
        }
    }
    if (service)
        say(command + ": fake received " + std::to_string(service->requestCount()) + " requests");
    return status;
}

} // namespace

KIPLO_LAB_COMMAND(fakeAiService, "fake-ai-service", "[--port N] [--mode ok|failed|no-image|http:CODE] [--reply object|list|stream|text]",
                  "the local stand-in of both image services on 127.0.0.1 until stopped: point "
                  "predictionService.baseUrl and generativeImageService.baseUrl at it, with any token and key")
{
    QStringList rest = args;
    int port = 0;
    if (auto p = takeOption(rest, "--port")) {
        bool ok = false;
        port = p->toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return usageError("fake-ai-service");
    }
    auto options = fakeOptions(rest, "fake-ai-service");
    if (!options || !rest.isEmpty())
        return options ? usageError("fake-ai-service") : 2;
    options->port = port;
    fake::FakeAiService service(*options);
    service.onRequest = [](const fake::ReceivedRequest& r, int status) {
        say("fake-ai-service: " + r.method + " " + r.path + " " + std::to_string(status));
    };
    if (!service.start()) {
        std::fprintf(stderr, "fake-ai-service: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    say("fake-ai-service: listening on " + service.url());
    return QCoreApplication::exec();
}

KIPLO_LAB_COMMAND(predict, "predict",
                  "PHOTO OUT.jpg [--client base|upscale|edit] [--prompt T] [--max-size N] [--fake [--mode M]]",
                  "PHOTO through a prediction-service client: each poll, then the output written; --fake runs the "
                  "local stand-in in this process and points the configuration at it")
{
    QStringList rest = args;
    const QString client = takeOption(rest, "--client").value_or("base");
    const std::string prompt = takeOption(rest, "--prompt").value_or("Turn this photo into a watercolour").toStdString();
    bool sizeOk = true;
    const int maxSize = takeOption(rest, "--max-size").value_or("0").toInt(&sizeOk);
    const bool useFake = rest.removeAll("--fake") > 0;
    auto options = fakeOptions(rest, "predict");
    if (!options)
        return 2;
    if (rest.size() != 2 || !sizeOk || (client != "base" && client != "upscale" && client != "edit"))
        return usageError("predict");
    auto photo = gpu::readPhoto(rest[0]);
    if (!photo) {
        std::fprintf(stderr, "predict: cannot read %s: %s\n", qPrintable(rest[0]), describe(photo.error()).c_str());
        return 1;
    }

    std::unique_ptr<fake::FakeAiService> service;
    if (useFake) {
        // The configured token when there is one: the fake takes any.
        service = startFake(*options, "predict",
                            SecureAPIManager::shared().apiToken().value_or(fake::FakeAiService::kToken),
                            fake::FakeAiService::kKey);
        if (!service)
            return 1;
    }

    std::atomic<int> polls{0};
    ReplicateAPI::Options clientOptions;
    clientOptions.onStatus = [&polls](int poll, const std::string& status) {
        polls = poll;
        say("predict: poll " + std::to_string(poll) + "/60 " + status);
    };
    std::shared_ptr<ReplicateAPI> api;
    if (client == "upscale")
        api = std::make_shared<Replicate_Upscale_API>(clientOptions);
    else if (client == "edit")
        api = std::make_shared<Replicate_Flux_Pro_API>(clientOptions);
    else
        api = std::make_shared<ReplicateAPI>(clientOptions);

    std::optional<web::ServiceTask::Result> result;
    const gpu::PlatformImage image = *photo;
    web::ServiceTask::run(
        [api, image, prompt, maxSize](std::stop_token stop) {
            return api->transformImage(image, prompt, ReplicateSpeedMode::juiced, maxSize, stop);
        },
        [&result](web::ServiceTask::Result r) { result = std::move(r); });
    waitUntil([&] { return result.has_value(); }, 60 * 60 * 1000);

    return report("predict", result, rest[1], false, " after " + std::to_string(polls) + " polls", service.get());
}

KIPLO_LAB_COMMAND(generate, "generate",
                  "PHOTO OUT.png [--client typed|profile|best-photo|wrapper] [--prompt T] [--fake [--reply "
                  "object|list|stream|text] [--mode no-image|http:CODE]]",
                  "PHOTO through a generative-image client (the typed request, the profile or best-photo client, or "
                  "the completion wrapper after its downscaling); --fake runs the local stand-in in this process")
{
    QStringList rest = args;
    const QString client = takeOption(rest, "--client").value_or("typed");
    const std::string prompt =
        takeOption(rest, "--prompt").value_or("Remove the people in the background").toStdString();
    const bool useFake = rest.removeAll("--fake") > 0;
    auto options = fakeOptions(rest, "generate");
    if (!options)
        return 2;
    if (rest.size() != 2 ||
        (client != "typed" && client != "profile" && client != "best-photo" && client != "wrapper"))
        return usageError("generate");
    auto photo = gpu::readPhoto(rest[0]);
    if (!photo) {
        std::fprintf(stderr, "generate: cannot read %s: %s\n", qPrintable(rest[0]), describe(photo.error()).c_str());
        return 1;
    }

    std::unique_ptr<fake::FakeAiService> service;
    if (useFake) {
        const auto key = Configuration::value(web::kGenerativeKeyKey);
        service = startFake(*options, "generate", fake::FakeAiService::kToken,
                            key && web::isValidServiceKey(*key) ? *key : fake::FakeAiService::kKey);
        if (!service)
            return 1;
    }

    std::optional<web::ServiceTask::Result> result;
    auto done = [&result](web::ServiceTask::Result r) { result = std::move(r); };
    const gpu::PlatformImage image = *photo;
    if (client == "wrapper") {
        GeminiImageService("").generateImage(prompt, GeminiImageService::downscaleImage(image, 1024), done);
    } else {
        web::ServiceTask::run(
            [client, image, prompt](std::stop_token stop) -> web::ServiceTask::Result {
                if (client == "profile")
                    return SimpleBananaAPIService::fromConfiguration().generateImage(prompt, image, stop);
                if (client == "best-photo")
                    return BestPhotoAPIService::fromConfiguration().removePeople(image, stop);
                return GeminiImageApi::generateImage(prompt, image, 0.95, 0.2, 0.95, stop);
            },
            done);
    }
    waitUntil([&] { return result.has_value(); }, 10 * 60 * 1000);

    return report("generate", result, rest[1], true, "", service.get());
}

} // namespace kiplo::lab
