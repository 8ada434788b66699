/*
 * Judges each page attempt and sets the waits between attempts. FromSettings shortens the two
 * waits only for a loopback base address. Failure and FailureKind check a download in the same
 * order (size cap, cut short, non-2xx status, then wrong page), so the text and the kind name the
 * same cause. MayPass and CountsTowardStop decide whether a page is retried and whether its
 * failure counts toward the run's stop. The PageAttempt overloads treat a wrong page as retryable
 * and counting, then defer to the DownloadResult ones.
 */
#include "crawl/retry_policy.h"

#include <algorithm>

namespace tovaro {

RetryPolicy RetryPolicy::FromSettings(const SiteSettings& site)
{
    RetryPolicy policy;
    // The first wait is retryDelayMs and the second is three times it: 100 ms gives 100 and 300
    // ms. Without a loopback base, the site's 2 s and 6 s stay.
    if (site.retryDelayMs && IsLoopbackUrl(site.baseUrl))
        policy.delays_ = {std::chrono::milliseconds(*site.retryDelayMs),
                          std::chrono::milliseconds(3LL * *site.retryDelayMs)};
    return policy;
}

std::string RetryPolicy::Failure(const DownloadResult& result) const
{
    const long status = result.httpStatus;
    // The size cap is tested before completeness, the same order as FailureKind uses.
    if (result.tooLarge)
        return "too large";
    // An incomplete download keeps its own error text when it has one.
    if (!result.complete)
        return result.error.empty() ? std::string("incomplete") : result.error;
    if (ErrorStatus(result) != 0)
        return "HTTP " + std::to_string(status);
    return {};
}

std::string RetryPolicy::Failure(const PageAttempt& attempt) const
{
    std::string failure = Failure(attempt.download);
    return failure.empty() ? attempt.wrongPage : failure;
}

DownloadFailure RetryPolicy::FailureKind(const PageAttempt& attempt, bool listPage)
{
    const DownloadResult& result = attempt.download;
    if (result.tooLarge)
        return DownloadFailure::TooLarge;
    // A cut-short download that recorded no failure kind is reported as CutShort.
    if (!result.complete)
        return result.failure == DownloadFailure::None ? DownloadFailure::CutShort : result.failure;
    if (ErrorStatus(result) != 0)
        return DownloadFailure::HttpStatus;
    if (!attempt.wrongPage.empty())
        return listPage ? DownloadFailure::NotAResultList : DownloadFailure::WrongPage;
    return DownloadFailure::None;
}

bool RetryPolicy::MayPass(const PageAttempt& attempt)
{
    // A wrong page is retryable whatever its download says.
    return !attempt.wrongPage.empty() || MayPass(attempt.download);
}

bool RetryPolicy::CountsTowardStop(const PageAttempt& attempt)
{
    return !attempt.wrongPage.empty() || CountsTowardStop(attempt.download);
}

long RetryPolicy::ErrorStatus(const DownloadResult& result)
{
    const long status = result.httpStatus;
    // Status 0 means no answer at all. A 204 gives 0, while 304 or 404 gives the status itself.
    return status != 0 && (status < 200 || status > 299) ? status : 0;
}

bool RetryPolicy::MayPass(const DownloadResult& result)
{
    const long status = result.httpStatus;
    if (result.failure == DownloadFailure::Certificate)
        return false; // the same certificate is refused again
    // This runs only after the certificate test, so a refused certificate is not retried even when
    // its download is incomplete. A 404 or 403 is not retried either.
    return !result.complete || result.tooLarge || status == 0 || status == 408 || status == 429 || status >= 500;
}

bool RetryPolicy::CountsTowardStop(const DownloadResult& result)
{
    return MayPass(result) || result.httpStatus == 401 || result.httpStatus == 403;
}

bool RetryPolicy::PostingRemoved(const DownloadResult& result)
{
    // A 404 counts as a removal only when its body arrived whole and within the cap.
    return result.complete && !result.tooLarge && (result.httpStatus == 404 || result.httpStatus == 410);
}

std::chrono::milliseconds RetryPolicy::DelayBefore(int retry, const DownloadResult& result) const
{
    // A negative retryAfterSeconds means the site sent none. A value of 120 s is capped at 60 s,
    // and it replaces the policy's waits without the loopback minimum.
    if (result.retryAfterSeconds >= 0)
        return std::min<std::chrono::milliseconds>(std::chrono::seconds(result.retryAfterSeconds), kLongestRetryAfter);
    // The retry is clamped to the last wait, so retry 0 gives delays_[0] and retry 1 or more gives
    // delays_[1]. Once the download has left loopback, a loopback wait of 100 ms is raised to the
    // site's 2000 ms.
    const std::size_t i = std::min(static_cast<std::size_t>(std::max(retry, 0)), delays_.size() - 1);
    // Shortened waits hold only while every request stays on loopback.
    return result.leftLoopback ? std::max(delays_[i], kSiteDelays[i]) : delays_[i];
}

} // namespace tovaro
