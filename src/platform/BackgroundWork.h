#pragma once
// Work on threads of their own that the process must let finish before it ends: a camera photo
// being rendered, for example, reads tables that the process's exit tears down. Such work holds
// a token while it runs; the process entry waits for none to be held before it returns.
//
//   auto token = BackgroundWork::begin();   // released when the work is done
//   ...
//   BackgroundWork::waitUntilIdle(10.0);     // main, before returning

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
};

} // namespace kiplo
