#pragma once

#include <utility>
#include <variant>

namespace kestrune {

// A value or an error, like std::expected (which this compiler only has in C++23).
template <typename T, typename E>
class Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(m_state); }

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> tag, V&& v) : m_state(tag, std::forward<V>(v)) {}
    std::variant<T, E> m_state;
};

// Result for operations that return nothing on success.
struct Done {};

template <typename E>
using Status = Result<Done, E>;

}  // namespace kestrune
