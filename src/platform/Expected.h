#pragma once
// The one carrier of fallible results: a value or an error, shaped like C++23's std::expected so
// that it can give way to it. Operations that the system reports with a log line and an empty
// result keep doing so; an operation whose callers must learn why it failed returns
// Expected<T, E>, with E a small error enumeration of its own or `Error`.
//
//     Expected<Depth, DepthError> estimate(const Image& photo);
//     if (auto depth = estimate(photo)) use(*depth); else log(describe(depth.error()));
//     return unexpected(DepthError::modelNotLoaded);

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kiplo {

// A failure told in words (for the log or the user), with an optional code for callers.
struct Error {
    std::string message;
    int code = 0;
    bool operator==(const Error&) const = default;
};

template <class E>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error)
{
    return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E = Error>
class [[nodiscard]] Expected {
public:
    Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    Expected(Unexpected<G> u) : v_(std::in_place_index<1>, E(std::move(u).error()))
    {
    }

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Reading the value of an error (or the error of a value) is a programming fault.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(v_); }

    template <class U>
    T value_or(U&& fallback) const&
    {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> v_;
};

// Success without a value.
template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> u) : error_(E(std::move(u).error())), failed_(true)
    {
    }
    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const E& error() const { return error_; }

private:
    E error_{};
    bool failed_ = false;
};

} // namespace kiplo
