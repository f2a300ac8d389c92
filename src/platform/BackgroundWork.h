#pragma once
// Work on threads of their own that the process must let finish before it ends: a camera photo
// being rendered, for example, reads tables that the process's exit tears down. Such work holds
// a token while it runs; the process entry waits for none to be held before it returns.
//
//   auto token = BackgroundWork::begin("a recording being finished");  // released when done
//   ...
//   return BackgroundWork::finishProcess(status, 10.0);   // main, as it returns

#include "platform/Cancellable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class BackgroundWork {
public:
    class Token {
    public:
        Token() = default;
        Token(Token&&) noexcept = default;
        Token& operator=(Token&&) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token();

        struct State; // the counter a token belongs to (opaque)

    private:
        friend class BackgroundWork;
        Token(std::shared_ptr<State> state, std::uint64_t named) : state_(std::move(state)), named_(named) {}
        void release();
        std::shared_ptr<State> state_;
        std::uint64_t named_ = 0; // its entry among the named work; 0: unnamed
    };

    // Marks work as under way until the token goes. Any thread. `what` names it for the line said
    // when the process has to end before it ("a recording being finished").
    static Token begin(std::string what = {});
    // Number of tokens held now.
    static int inProgress();
    // The names of the work under way now, in the order it began (each once).
    static std::vector<std::string> namedInProgress();
    // Waits until no token is held, at most `seconds`. True when none is.
    static bool waitUntilIdle(double seconds);

    // Runs `fn` once, on the main thread, as the process's last step begins and before it waits:
    // for work that waits for what no loop brings any more (a retry on the main queue's clock).
    // Once that step has begun, runs it at once on the calling thread. Cancelling the result
    // takes it back.
    static Cancellable whenEnding(std::function<void()> fn);

    // The process entry's last step once its event loop has ended, whose result it returns:
    // waits, at most `seconds` in all, until no token is held and the global queues are idle,
    // both at once (each may hand work to the other), then closes the global queues
    // (DispatchQueue::finishGlobalWork). Meanwhile the work handed to the main queue, which no
    // loop runs any more, is dropped as it comes, with what it holds, but for the work that holds
    // the process's end (MainQueue::asyncHoldingEnd), which runs when it falls due. Work still
    // under way by the end would run while the process's static objects are destroyed: the
    // process ends at once instead, with `status`, its output flushed and one log line naming
    // the unfinished work.
    static int finishProcess(int status, double seconds);
    // Whether that last step has begun: work that a later start takes up again from what is
    // kept on disk (a photo of an earlier run taken again) need not begin any more. Any thread.
    static bool ending();
};

} // namespace kiplo
