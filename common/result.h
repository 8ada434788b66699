#pragma once
// The core's one way of saying that an operation failed: a Result holds either the value or a short
// error text (English, for a log or a message). Operations that cannot fail return plain values;
// nothing in the core throws to report a failure.
//
//   Result<Rows> rows = db.ReadJobCategories();
//   if (!rows)
//       return Fail("cannot read the categories: " + rows.Error());
//   Use(*rows);
//
// A failure a user reads may carry its wording as well: the English with "%1", "%2", ... and the
// values (a path, a count), so that a host can word it in the user's language.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tovaro {

// `text` with "%1", "%2", ... replaced by `values` (any list of strings); "%" before anything else
// is kept.
template <class Values>
std::string FillWording(std::string_view text, const Values& values)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : values.size();
        if (text[i] == '%' && n < values.size()) {
            out += values.begin()[n];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A failure's English wording and its values; empty text: the failure has none.
struct Wording {
    std::string_view text;
    std::vector<std::string> values;
};

// The failed side of a Result; converts to a Result of any type.
struct Failure {
    std::string error;
    Wording wording;
};

inline Failure Fail(std::string error)
{
    return Failure{std::move(error), {}};
}

// A failure with its wording; its error text is the wording filled in.
inline Failure Fail(Wording wording)
{
    std::string error = FillWording(wording.text, wording.values);
    return Failure{std::move(error), std::move(wording)};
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
    // The failure's wording; an empty one when Ok() or when it has none.
    const Wording& Why() const
    {
        static const Wording none;
        return Ok() ? none : std::get<1>(v_).wording;
    }

private:
    std::variant<T, Failure> v_;
};

// An operation that gives no value: Ok, or the error text.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

    bool Ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& Error() const { return failure_.error; }
    const Wording& Why() const { return failure_.wording; }

private:
    Failure failure_;
    bool ok_ = true;
};

using Status = Result<void>;

} // namespace tovaro
