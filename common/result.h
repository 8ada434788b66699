#pragma once
// The core's one way of saying that an operation failed: a Result holds either the value or a short
// error text (English, for a log or a message). Operations that cannot fail return plain values;
// nothing in the core throws to report a failure.
//
//   Result<Rows> rows = db.ReadJobCategories();
//   if (!rows)
//       return Fail("cannot read the categories: " + rows.Error());
//   Use(*rows);

#include <string>
#include <utility>
#include <variant>

namespace tovaro {

// The failed side of a Result; converts to a Result of any type.
struct Failure {
    std::string error;
};

inline Failure Fail(std::string error)
{
    return Failure{std::move(error)};
}

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return v_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // The value; only when Ok().
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }

    // The value, or `fallback` on failure.
    T ValueOr(T fallback) const& { return Ok() ? std::get<0>(v_) : std::move(fallback); }
    T ValueOr(T fallback) && { return Ok() ? std::move(std::get<0>(v_)) : std::move(fallback); }

    // The error text; empty when Ok().
    const std::string& Error() const
    {
        static const std::string none;
        return Ok() ? none : std::get<1>(v_).error;
    }

private:
    std::variant<T, Failure> v_;
};

// An operation that gives no value: Ok, or the error text.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.error)), ok_(false) {}

    bool Ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& Error() const { return error_; }

private:
    std::string error_;
    bool ok_ = true;
};

using Status = Result<void>;

} // namespace tovaro
