#pragma once
// Work on threads of their own that the process must let finish before it ends: a camera photo
// being rendered, for example, reads tables that the process's exit tears down. Such work holds
// a token while it runs; the process entry waits for none to be held before it returns.
//
//   auto token = BackgroundWork::begin();   // released when the work is done
//   ...
//   return BackgroundWork::finishProcess(status, 10.0);   // main, as it returns

#include <memory>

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
        explicit Token(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void release();
        std::shared_ptr<State> state_;
    };

    // Marks work as under way until the token goes. Any thread.
    static Token begin();
    // Number of tokens held now.
    static int inProgress();
    // Waits until no token is held, at most `seconds`. True when none is.
    static bool waitUntilIdle(double seconds);

    // The process entry's last step once its event loop has ended, whose result it returns:
    // waits, at most `seconds` in all, until no token is held and the global queues are idle,
    // both at once (each may hand work to the other), then closes the global queues
    // (DispatchQueue::finishGlobalWork). Meanwhile the work handed to the main queue, which no
    // loop runs any more, is dropped as it comes, with what it holds. Work still under way by
    // the end would run while the process's static objects are destroyed: the process ends at
    // once instead, with `status`, its output flushed and one log line.
    static int finishProcess(int status, double seconds);
    // Whether that last step has begun: work that a later start takes up again from what is
    // kept on disk (a photo of an earlier run taken again) need not begin any more. Any thread.
    static bool ending();
};

} // namespace kiplo
