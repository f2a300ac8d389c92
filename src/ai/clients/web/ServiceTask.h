#pragma once
// A call of a web-service client on the shared user-initiated queue, its result handed once to
// the main queue while the owner lives. cancel() stops the call (its wait or transfer ends at
// once) and delivers the cancellation; the application's willTerminate step cancels every task.
//
//     task_ = web::ServiceTask::run(this, [api, photo](std::stop_token stop) {
//         return api->transformImage(photo, prompt, ReplicateSpeedMode(2), 800, stop);
//     }, [this](web::ServiceTask::Result result) { show(result); });

#include "ai/clients/web/ServiceError.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"
#include "platform/MainThreadHop.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace kiplo::web {

class ServiceTask {
public:
    using Result = Expected<gpu::PlatformImage, ServiceError>;
    using Call = std::function<Result(std::stop_token)>;
    using Done = std::function<void(Result)>;

    // An empty handle: nothing to cancel.
    ServiceTask() = default;

    // `call` on DispatchQueue::global(QoS::userInitiated); `done` on the main queue, once, while
    // `owner` lives.
    static ServiceTask run(OwnerGuard owner, Call call, Done done);
    // The same without an owner: `done` always runs.
    static ServiceTask run(Call call, Done done);

    // Stops the call; its result (the cancellation, unless it had finished) still comes to `done`.
    void cancel() const;
    // True from run() until `done` has been called (or skipped, the owner gone).
    bool isRunning() const;

    // Cancels every task still running (the application's willTerminate step).
    static void cancelAll();

    struct State; // opaque

private:
    static ServiceTask start(std::optional<OwnerGuard> owner, Call call, Done done);
    explicit ServiceTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

} // namespace kiplo::web
