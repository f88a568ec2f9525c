#pragma once

// The result of a call that can fail: its value, or the `foundation::Error` that says why not.
// `ErrorOr<void>` is the form for a call that gives nothing back; it answers isError() and
// hasValue() but, unlike the valued form, cannot be tested as a bool. `ZB_TRY(expr)` passes a
// failure on to the caller. A plain value type: any thread, no sharing.
#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/foundation/Error.h"

namespace foundation {

template <typename T>
class [[nodiscard]] ErrorOr {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "an ErrorOr<Error> could not tell its two sides apart");
    static_assert(!std::is_reference_v<T>, "ErrorOr holds values");

public:
    using ValueType = T;

    ErrorOr(const T& value) : state_(std::in_place_index<0>, value) {}
    ErrorOr(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    // Any value T can be made from (a string literal for a std::string, a derived pointer).
    template <typename U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Error> &&
                 !std::is_same_v<std::remove_cvref_t<U>, ErrorOr>)
    ErrorOr(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    ErrorOr(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return state_.index() == 0; }
    bool isError() const { return state_.index() == 1; }
    explicit operator bool() const { return hasValue(); }

    // The value; only when there is one.
    T& value() & { return checkedValue(); }
    const T& value() const& { return const_cast<ErrorOr*>(this)->checkedValue(); }
    T&& value() && { return std::move(checkedValue()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T releaseValue() { return std::move(checkedValue()); }
    T valueOr(T fallback) const& { return hasValue() ? std::get<0>(state_) : std::move(fallback); }
    // Moves the value out of a temporary (a unique_ptr, say), or gives `fallback`.
    T valueOr(T fallback) && { return hasValue() ? std::move(std::get<0>(state_)) : std::move(fallback); }

    // The failure; only when there is one.
    const Error& error() const& {
        assert(isError());
        return std::get<1>(state_);
    }
    Error releaseError() {
        assert(isError());
        return std::move(std::get<1>(state_));
    }

private:
    T& checkedValue() {
        assert(hasValue());
        return std::get<0>(state_);
    }

    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] ErrorOr<void> {
public:
    using ValueType = void;

    ErrorOr() = default;
    ErrorOr(Error error) : error_(std::move(error)) {}

    bool hasValue() const { return !error_; }
    bool isError() const { return error_.has_value(); }
    // No test by truth: an OptError is true when something failed, so
    // `if (auto e = f())` would read backwards here. Say isError() or hasValue().
    explicit operator bool() const = delete;

    void value() const { assert(hasValue()); }
    void releaseValue() const { assert(hasValue()); }

    const Error& error() const& {
        assert(isError());
        return *error_;
    }
    Error releaseError() {
        assert(isError());
        return std::move(*error_);
    }

private:
    std::optional<Error> error_;
};

// The failure of `result` as a kept failure (none when it succeeded), for a member that
// remembers a first failure or a completion's argument.
template <typename T>
OptError errorOf(const ErrorOr<T>& result) {
    return result.isError() ? OptError(result.error()) : std::nullopt;
}

}  // namespace foundation

// Evaluates `expr` (an ErrorOr); on failure returns its error from the enclosing function (whose
// result must be constructible from a foundation::Error), else gives its value.
//     auto script = ZB_TRY(TouchScript::load(path));
//     ZB_TRY(writer.finish());
#define ZB_TRY(expr)                                                        \
    ({                                                                      \
        auto zbTryResult_ = (expr);                                         \
        if (zbTryResult_.isError()) return ::foundation::Error(zbTryResult_.releaseError()); \
        zbTryResult_.releaseValue();                                        \
    })
