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
// A failure a user reads carries its Japanese as well, worded where the failure is found: a Wording
// holds both texts with "%1", "%2", ... and the values (a path, a count); a failure that wraps
// another's reason keeps both languages of it. A host shows the one its user reads.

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

// A failure's words in English and in Japanese, with the values that fill "%1", "%2", ... in both.
// An empty `japanese`: the failure has the English only.
struct Wording {
    std::string_view text;
    std::string_view japanese;
    std::vector<std::string> values{};
};

// The failed side of a Result; converts to a Result of any type.
struct Failure {
    std::string error;    // English
    std::string japanese; // the same in Japanese; empty: none
};

inline Failure Fail(std::string error)
{
    return Failure{std::move(error), {}};
}

inline Failure Fail(const Wording& wording)
{
    return Failure{FillWording(wording.text, wording.values),
                   wording.japanese.empty() ? std::string() : FillWording(wording.japanese, wording.values)};
}

// A failure whose words hold `reason`'s: "%1" stands for the reason (in each language), "%2", ...
// for `wording`'s values.
inline Failure Fail(const Wording& wording, const Failure& reason)
{
    std::vector<std::string> english{reason.error}, japanese{reason.japanese.empty() ? reason.error : reason.japanese};
    english.insert(english.end(), wording.values.begin(), wording.values.end());
    japanese.insert(japanese.end(), wording.values.begin(), wording.values.end());
    return Failure{FillWording(wording.text, english),
                   FillWording(wording.japanese.empty() ? wording.text : wording.japanese, japanese)};
}

// `failure` in Japanese: its Japanese words, or its English when it has none.
inline const std::string& JapaneseOf(const Failure& failure)
{
    return failure.japanese.empty() ? failure.error : failure.japanese;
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
    // The error in Japanese (the English when it has no Japanese); empty when Ok().
    const std::string& ErrorInJapanese() const { return JapaneseOf(Failed()); }
    // The failure, to pass on or to wrap; an empty one when Ok().
    const Failure& Failed() const
    {
        static const Failure none;
        return Ok() ? none : std::get<1>(v_);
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
    const std::string& ErrorInJapanese() const { return JapaneseOf(failure_); }
    const Failure& Failed() const { return failure_; }

private:
    Failure failure_;
    bool ok_ = true;
};

using Status = Result<void>;

} // namespace tovaro
