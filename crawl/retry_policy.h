#pragma once
// The rules of retrying, in one place: which answers count as a failed page, how many attempts a
// page gets and the waits between them, the cap on the site's Retry-After, and how many failed
// pages in a row mean that the site stopped answering. Built only from the settings.

#include <array>
#include <chrono>
#include <string>

#include "common/download.h"
#include "common/settings_file.h"

namespace tovaro {

// A wait before a page is asked for again, as the run tells it while it lasts.
struct RetryWait {
    std::chrono::seconds whole{0}; // the whole wait, rounded up
    std::chrono::seconds left{0};  // what is left of it, rounded up; 0: the next attempt is under way
    int attempt = 0;               // the attempt that follows, 2 or more
    int attempts = 0;              // attempts at one page in all
    long httpStatus = 0;           // of the failed answer; 0 when there was no whole answer
    bool operator==(const RetryWait&) const = default;
};

// One attempt at a page as the run judges it: the download, and why the page, though it arrived
// whole, is not the one asked for (another posting's page, a search page without its total); empty
// when it is, or when the download itself failed.
struct PageAttempt {
    DownloadResult download;
    std::string wrongPage;
};

class RetryPolicy {
public:
    // The real site's rules: waits of 2 s and then 6 s.
    RetryPolicy() = default;
    // The rules for these settings: for a loopback base address, retryDelayMs sets the first wait
    // and the second is three times it; otherwise the real site's rules.
    static RetryPolicy FromSettings(const SiteSettings& site);

    // Why the answer counts as a failed page, or empty when the page was fetched: a transport error
    // or timeout, a body cut short or over the size cap, or an HTTP status other than 2xx
    // ("HTTP 403").
    std::string Failure(const DownloadResult& result) const;
    // The same for an attempt: a page that is not the one asked for fails with why.
    std::string Failure(const PageAttempt& attempt) const;
    // The kind of the failure Failure tells; None when the page was fetched. A page that is not the
    // one asked for is a WrongPage, or NotAResultList for a search page (`listPage`).
    static DownloadFailure FailureKind(const PageAttempt& attempt, bool listPage);
    // The answer's HTTP status when it is not 2xx; 0 otherwise (no answer, or a 2xx cut short or
    // too large).
    static long ErrorStatus(const DownloadResult& result);
    // Whether a failed answer may pass when the page is asked for again (no whole answer, HTTP 408,
    // 429, 5xx); any other error status, and a refused certificate, is not retried.
    static bool MayPass(const DownloadResult& result);
    // The same for an attempt: a page that is not the one asked for may pass (the connection that
    // brought it is replaced before the next attempt).
    static bool MayPass(const PageAttempt& attempt);
    // Whether a failed answer counts toward the site's stop: one that may pass, or a refusal of the
    // client (HTTP 401, 403).
    static bool CountsTowardStop(const DownloadResult& result);
    // The same for an attempt: a page that is not the one asked for counts.
    static bool CountsTowardStop(const PageAttempt& attempt);
    // Whether a posting's page says the posting was taken off the site (HTTP 404 or 410).
    static bool PostingRemoved(const DownloadResult& result);
    // Attempts at one page, the first one included.
    int Attempts() const { return static_cast<int>(delays_.size()) + 1; }
    // The wait before attempt `retry` + 2 after `result`: the site's Retry-After, up to 60 s, or
    // else the policy's wait for that attempt, at least the real site's once the Downloader has left
    // loopback (result.leftLoopback).
    std::chrono::milliseconds DelayBefore(int retry, const DownloadResult& result) const;
    // Whether `failedInARow` failed pages one after the other mean the site stopped answering.
    bool SiteStoppedAnswering(int failedInARow) const { return failedInARow >= kFailedPagesInARowToStop; }

    const std::array<std::chrono::milliseconds, 2>& Delays() const { return delays_; }

private:
    static constexpr std::chrono::seconds kLongestRetryAfter{60};
    static constexpr int kFailedPagesInARowToStop = 3;
    static constexpr std::array<std::chrono::milliseconds, 2> kSiteDelays{std::chrono::milliseconds(2000),
                                                                          std::chrono::milliseconds(6000)};
    std::array<std::chrono::milliseconds, 2> delays_ = kSiteDelays;
};

} // namespace tovaro
