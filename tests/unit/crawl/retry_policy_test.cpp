// The rules of retrying, against a stand-in for the site: which answers count as failed, the waits
// (the site's Retry-After capped), the attempts, three failed pages in a row, a stop during a wait.

#include "crawl/retry_policy.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crawl/crawl_run.h"
#include "crawl/page_fetch.h"

namespace tovaro {
namespace {

using namespace std::chrono_literals;

DownloadResult Answer(long status, long long retryAfter = -1)
{
    DownloadResult r;
    r.reachedSite = true;
    r.httpStatus = status;
    r.complete = true;
    r.retryAfterSeconds = retryAfter;
    return r;
}

DownloadResult Unreachable()
{
    DownloadResult r;
    r.error = "Couldn't connect to server";
    r.failure = DownloadFailure::Refused;
    return r;
}

// Gives its answers in order (the last one again once they run out) and keeps the waits it was
// asked for instead of waiting; `stopAtWait` raises the stop during that wait.
class FakeSource final : public PageSource {
public:
    FakeSource(std::deque<DownloadResult> answers, std::atomic<bool>& stop) : answers_(std::move(answers)), stop_(stop)
    {
    }
    DownloadResult Download(const std::string& url, const std::atomic<bool>&, std::string& body) override
    {
        urls.push_back(url);
        body = "<html>";
        if (!bodies.empty()) {
            body = bodies.front();
            if (bodies.size() > 1)
                bodies.pop_front();
        }
        const DownloadResult answer = answers_.front();
        if (answers_.size() > 1)
            answers_.pop_front();
        return answer;
    }
    void Pause(const std::atomic<bool>&) override { ++pauses; }
    void DropConnection() override { ++drops; }
    void Wait(std::chrono::milliseconds wait, const std::atomic<bool>&) override
    {
        waits.push_back(wait);
        if (static_cast<int>(waits.size()) == stopAtWait)
            stop_ = true;
    }

    std::vector<std::string> urls;
    std::vector<std::chrono::milliseconds> waits;
    int pauses = 0;
    int drops = 0;
    int stopAtWait = 0;
    std::deque<std::string> bodies; // the pages given in order (the last one again); none: "<html>"

private:
    std::deque<DownloadResult> answers_;
    std::atomic<bool>& stop_;
};

// Each answer's reason and kind, the error status a stop names, and how the answer counts.
TEST(RetryPolicy, WhichAnswersCountAsFailed)
{
    DownloadResult cut = Answer(200);
    cut.complete = false;
    cut.error = "Transferred a partial file";
    cut.failure = DownloadFailure::CutShort;
    DownloadResult large = Answer(200);
    large.complete = false;
    large.tooLarge = true;
    large.failure = DownloadFailure::TooLarge;
    DownloadResult late;
    late.error = "Timeout was reached: Operation timed out after 15000 milliseconds with 0 bytes received";
    late.failure = DownloadFailure::TimedOut;
    DownloadResult gzipCut = Answer(200);
    gzipCut.complete = false;
    gzipCut.error = "the page's compressed data was cut short";
    gzipCut.failure = DownloadFailure::CutShort;
    DownloadResult certificate;
    certificate.failure = DownloadFailure::Certificate;
    certificate.certificate = CertificateCheck::Expired;
    certificate.error = "certificate refused: the certificate of a.test has expired or is not yet valid";
    DownloadResult unlabelled = Answer(200); // cut short, though no transfer said why
    unlabelled.complete = false;
    using F = DownloadFailure;
    struct Case {
        const char* name;
        DownloadResult answer;
        std::string failure;
        DownloadFailure kind;
        long errorStatus;
        bool mayPass, towardStop, removed;
    };
    // clang-format off
    const Case cases[] = {
        {"200", Answer(200), "", F::None, 0, false, false, false},
        {"404", Answer(404), "HTTP 404", F::HttpStatus, 404, false, false, true},
        {"410", Answer(410), "HTTP 410", F::HttpStatus, 410, false, false, true},
        {"400", Answer(400), "HTTP 400", F::HttpStatus, 400, false, false, false},
        {"401", Answer(401), "HTTP 401", F::HttpStatus, 401, false, true, false},
        {"403", Answer(403), "HTTP 403", F::HttpStatus, 403, false, true, false},
        {"408", Answer(408), "HTTP 408", F::HttpStatus, 408, true, true, false},
        {"429", Answer(429), "HTTP 429", F::HttpStatus, 429, true, true, false},
        {"500", Answer(500), "HTTP 500", F::HttpStatus, 500, true, true, false},
        {"503", Answer(503), "HTTP 503", F::HttpStatus, 503, true, true, false},
        {"cut short", cut, "Transferred a partial file", F::CutShort, 0, true, true, false},
        {"too large", large, "too large", F::TooLarge, 0, true, true, false},
        {"unreachable", Unreachable(), "Couldn't connect to server", F::Refused, 0, true, true, false},
        {"timed out", late, late.error, F::TimedOut, 0, true, true, false},
        {"gzip cut short", gzipCut, gzipCut.error, F::CutShort, 0, true, true, false},
        {"certificate refused", certificate, certificate.error, F::Certificate, 0, false, false, false},
        {"cut short unlabelled", unlabelled, "incomplete", F::CutShort, 0, true, true, false},
    };
    // clang-format on
    const RetryPolicy policy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(policy.Failure(c.answer), c.failure);
        EXPECT_EQ(RetryPolicy::FailureKind({c.answer, ""}, false), c.kind);
        EXPECT_EQ(RetryPolicy::ErrorStatus(c.answer), c.errorStatus);
        if (c.failure.empty())
            continue;
        EXPECT_EQ(RetryPolicy::MayPass(c.answer), c.mayPass);
        EXPECT_EQ(RetryPolicy::CountsTowardStop(c.answer), c.towardStop);
        EXPECT_EQ(RetryPolicy::PostingRemoved(c.answer), c.removed);
    }
    // A whole answer that is not the page asked for: another posting's, or a search page without its total.
    const PageAttempt wrong{Answer(200), "another posting's page: x"};
    EXPECT_EQ(RetryPolicy::FailureKind(wrong, false), F::WrongPage);
    EXPECT_EQ(RetryPolicy::FailureKind(wrong, true), F::NotAResultList);
}

TEST(RetryPolicy, WaitsComeFromTheSettingsForALoopbackSiteOnly)
{
    SiteSettings site;
    site.retryDelayMs = 300;
    EXPECT_EQ(RetryPolicy::FromSettings(site).Delays(), (std::array{2000ms, 6000ms})) << "the real site";
    site.baseUrl = "http://127.0.0.1:8080";
    EXPECT_EQ(RetryPolicy::FromSettings(site).Delays(), (std::array{300ms, 900ms}));
    site.retryDelayMs.reset();
    EXPECT_EQ(RetryPolicy::FromSettings(site).Delays(), (std::array{2000ms, 6000ms}));
}

// Once a redirect has left loopback, the shortened waits no longer hold, as for the pause.
TEST(RetryPolicy, ShortenedWaitsEndWhenTheDownloaderLeftLoopback)
{
    SiteSettings site;
    site.baseUrl = "http://127.0.0.1:8080";
    site.retryDelayMs = 300;
    const RetryPolicy policy = RetryPolicy::FromSettings(site);
    DownloadResult failed = Unreachable();
    EXPECT_EQ(policy.DelayBefore(0, failed), 300ms);
    failed.leftLoopback = true;
    EXPECT_EQ(policy.DelayBefore(0, failed), 2000ms);
    EXPECT_EQ(policy.DelayBefore(1, failed), 6000ms);
}

class FetchPageTest : public ::testing::Test {
protected:
    std::atomic<bool> stop_{false};
    RunState state_{stop_};
    RetryPolicy policy_;
};

TEST_F(FetchPageTest, AFailedPageIsTriedThreeTimesAfterTheWaitsThenCounted)
{
    FakeSource source({Answer(503)}, stop_);
    const FetchedPage fetched = FetchPage(state_, source, policy_, "http://site/a/", PageKind::Posting);
    EXPECT_EQ(fetched.status.Error(), "HTTP 503");
    EXPECT_EQ(source.urls.size(), 3u);
    EXPECT_EQ(source.waits, (std::vector{2000ms, 6000ms}));
    EXPECT_EQ(source.pauses, 2) << "a retry waits out the pause first; after the last attempt the caller does";
    EXPECT_EQ(state_.result.downloadsTried, 3);
    EXPECT_EQ(state_.result.downloadsReached, 3);
    EXPECT_EQ(state_.result.retries, 2);
    ASSERT_EQ(state_.result.failedPages.size(), 1u);
    EXPECT_EQ(state_.result.failedPages[0].address, "http://site/a/");
    EXPECT_FALSE(state_.result.siteStoppedAnswering);
}

TEST_F(FetchPageTest, TheSitesRetryAfterIsWaitedUpToSixtySeconds)
{
    FakeSource source({Answer(429, 5), Answer(503, 120), Answer(200)}, stop_);
    EXPECT_TRUE(FetchPage(state_, source, policy_, "http://site/a/", PageKind::Posting).Ok());
    EXPECT_EQ(source.waits, (std::vector{5000ms, 60000ms}));
    EXPECT_TRUE(state_.result.failedPages.empty());
    EXPECT_EQ(state_.result.retries, 2);
}

TEST_F(FetchPageTest, APageFetchedAtOnceOrRefusedIsNotRetried)
{
    for (const long status : {200L, 403L, 404L}) {
        SCOPED_TRACE(status);
        FakeSource source({Answer(status)}, stop_);
        EXPECT_EQ(FetchPage(state_, source, policy_, "http://site/a/", PageKind::Posting).Ok(), status == 200);
        EXPECT_EQ(source.urls.size(), 1u);
        EXPECT_TRUE(source.waits.empty());
    }
}

// A refused certificate is final: one attempt, and the run ends there, naming the check.
TEST_F(FetchPageTest, ARefusedCertificateEndsTheRunAtOnce)
{
    DownloadResult refused;
    refused.failure = DownloadFailure::Certificate;
    refused.certificate = CertificateCheck::WrongHost;
    refused.error = "certificate refused: the certificate presented is not for a.test";
    FakeSource source({refused}, stop_);
    EXPECT_FALSE(FetchPage(state_, source, policy_, "https://a.test/list/", PageKind::List).Ok());
    EXPECT_EQ(source.urls.size(), 1u);
    EXPECT_TRUE(source.waits.empty());
    EXPECT_EQ(state_.result.refusedCertificate, CertificateCheck::WrongHost);
    EXPECT_TRUE(state_.Ending());
    state_.result.outcome = DecideOutcome(state_.result, StopReason::None);
    EXPECT_EQ(state_.result.outcome, RunOutcome::SiteUnreachable);
}

// A refusal counts toward the stop, which keeps its status; a posting taken off the site is listed
// apart and neither counts nor ends a streak; an error on a result page is a failed page.
TEST_F(FetchPageTest, RefusalsRemovedPostingsAndFailedListsAreToldApart)
{
    FakeSource refused({Answer(403)}, stop_);
    FakeSource gone({Answer(404)}, stop_);
    EXPECT_FALSE(FetchPage(state_, refused, policy_, "http://site/1/", PageKind::Posting).removed);
    EXPECT_TRUE(FetchPage(state_, gone, policy_, "http://site/2/", PageKind::Posting).removed);
    EXPECT_FALSE(FetchPage(state_, gone, policy_, "http://site/list/", PageKind::List).removed);
    EXPECT_FALSE(FetchPage(state_, refused, policy_, "http://site/3/", PageKind::Posting).Ok());
    EXPECT_FALSE(state_.result.siteStoppedAnswering);
    EXPECT_FALSE(FetchPage(state_, refused, policy_, "http://site/4/", PageKind::Posting).Ok());
    EXPECT_TRUE(state_.result.siteStoppedAnswering);
    EXPECT_EQ(state_.result.stoppingStatus, 403);
    EXPECT_EQ(state_.result.removedPostings,
              (std::vector<FailedPage>{{"http://site/2/", "HTTP 404", 0, DownloadFailure::HttpStatus}}));
    ASSERT_EQ(state_.result.failedPages.size(), 4u);
    EXPECT_EQ(state_.result.failedPages[1],
              (FailedPage{"http://site/list/", "HTTP 404", 0, DownloadFailure::HttpStatus}));
}

TEST_F(FetchPageTest, ThreeFailedPagesInARowMeanTheSiteStoppedAnswering)
{
    FakeSource failing({Unreachable()}, stop_);
    FakeSource fine({Answer(200)}, stop_);
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/1/", PageKind::Posting).Ok());
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/2/", PageKind::Posting).Ok());
    EXPECT_TRUE(FetchPage(state_, fine, policy_, "http://site/3/", PageKind::Posting).Ok())
        << "a page fetched ends the streak";
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/4/", PageKind::Posting).Ok());
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/5/", PageKind::Posting).Ok());
    EXPECT_FALSE(state_.result.siteStoppedAnswering);
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/6/", PageKind::Posting).Ok());
    EXPECT_TRUE(state_.result.siteStoppedAnswering);
    EXPECT_TRUE(state_.Ending());
    EXPECT_EQ(state_.result.failedPages.size(), 5u);
    EXPECT_EQ(state_.result.downloadsReached, 1);
}

// Pages cut short or too large answered 200: the stop they bring names no status.
TEST_F(FetchPageTest, AStopAfterAnswersWithoutAnErrorStatusNamesNone)
{
    DownloadResult large = Answer(200);
    large.complete = false;
    large.tooLarge = true;
    FakeSource source({large}, stop_);
    for (const char* url : {"http://site/1/", "http://site/2/", "http://site/3/"})
        EXPECT_FALSE(FetchPage(state_, source, policy_, url, PageKind::Posting).Ok());
    EXPECT_TRUE(state_.result.siteStoppedAnswering);
    EXPECT_EQ(state_.result.stoppingStatus, 0);
}

// The status a stop names is the error status only when each failed page of the row answered with one.
TEST_F(FetchPageTest, AStopNamesTheErrorStatusOnlyWhenEachPageOfTheRowAnsweredWithOne)
{
    struct Case {
        const char* name;
        std::vector<DownloadResult> pages;
        long stoppingStatus;
    };
    const Case cases[] = {
        {"500 three times", {Answer(500), Answer(500), Answer(500)}, 500},
        {"502, 503, 500", {Answer(502), Answer(503), Answer(500)}, 500},
        {"no answer, then 500 twice", {Unreachable(), Answer(500), Answer(500)}, 0},
        {"500 twice, then no answer", {Answer(500), Answer(500), Unreachable()}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunState state(stop_);
        for (const DownloadResult& page : c.pages) {
            FakeSource source({page}, stop_);
            EXPECT_FALSE(FetchPage(state, source, policy_, "http://site/a/", PageKind::Posting).Ok());
        }
        EXPECT_TRUE(state.result.siteStoppedAnswering);
        EXPECT_EQ(state.result.stoppingStatus, c.stoppingStatus);
    }
}

// A page that arrived whole but is not the one asked for (the check says why) drops the connection
// that brought it and is asked for again, by the same policy; one that stays wrong is a failed page
// that counts toward the stop, never a removed posting.
TEST_F(FetchPageTest, APageThatIsNotTheOneAskedForIsAskedForAgainOnANewConnection)
{
    const PageCheck check = [](std::string_view page) {
        return page == "right" ? std::string() : "another posting's page: " + std::string(page);
    };
    FakeSource once({Answer(200)}, stop_);
    once.bodies = {"/jobdetail/1/", "right"};
    EXPECT_TRUE(FetchPage(state_, once, policy_, "http://site/jobdetail/2/", PageKind::Posting, check).Ok());
    EXPECT_EQ(once.drops, 1);
    EXPECT_EQ(once.urls.size(), 2u);
    EXPECT_EQ(once.waits, (std::vector{2000ms}));
    EXPECT_TRUE(state_.result.failedPages.empty());

    FakeSource always({Answer(200)}, stop_);
    always.bodies = {"/jobdetail/1/"};
    const FetchedPage fetched = FetchPage(state_, always, policy_, "http://site/jobdetail/2/", PageKind::Posting,
                                          check);
    EXPECT_FALSE(fetched.Ok());
    EXPECT_FALSE(fetched.removed);
    EXPECT_EQ(always.drops, 3);
    EXPECT_EQ(state_.failedInARow, 1);
    EXPECT_EQ(state_.result.failedPages,
              (std::vector<FailedPage>{{"http://site/jobdetail/2/", "another posting's page: /jobdetail/1/", 0,
                                        DownloadFailure::WrongPage}}));

    // An error answer is not put to the check; nor is a page once a stop is requested.
    FakeSource refused({Answer(403)}, stop_);
    refused.bodies = {"/jobdetail/1/"};
    EXPECT_EQ(FetchPage(state_, refused, policy_, "http://site/jobdetail/3/", PageKind::Posting, check).status.Error(),
              "HTTP 403");
    EXPECT_EQ(refused.drops, 0);
}

// A listener hears each wait as it begins, on every whole second left and as the attempt starts;
// the waits still add up to the policy's.
TEST_F(FetchPageTest, EveryWaitIsToldAsItCountsDown)
{
    std::vector<RetryWait> told;
    state_.onRetryWait = [&](const RetryWait& wait) { told.push_back(wait); };
    SiteSettings site;
    site.baseUrl = "http://127.0.0.1:8080";
    site.retryDelayMs = 1500; // then 4500
    FakeSource source({Unreachable(), Answer(503), Answer(200)}, stop_);
    EXPECT_TRUE(FetchPage(state_, source, RetryPolicy::FromSettings(site), "http://site/a/", PageKind::Posting).Ok());
    EXPECT_EQ(source.waits, (std::vector{500ms, 1000ms, 500ms, 1000ms, 1000ms, 1000ms, 1000ms}));
    const std::vector<RetryWait> expected{
        {2s, 2s, 2, 3, 0},   {2s, 1s, 2, 3, 0},   {2s, 0s, 2, 3, 0},   {5s, 5s, 3, 3, 503}, {5s, 4s, 3, 3, 503},
        {5s, 3s, 3, 3, 503}, {5s, 2s, 3, 3, 503}, {5s, 1s, 3, 3, 503}, {5s, 0s, 3, 3, 503},
    };
    EXPECT_EQ(told, expected);

    // A stop ends the telling with the wait.
    told.clear();
    FakeSource stopped({Answer(503)}, stop_);
    stopped.stopAtWait = 1;
    EXPECT_FALSE(FetchPage(state_, stopped, policy_, "http://site/b/", PageKind::Posting).Ok());
    EXPECT_EQ(told, (std::vector<RetryWait>{{2s, 2s, 2, 3, 503}}));
}

TEST(RetryWaitText, SaysWhyHowLongAndWhichAttempt)
{
    const struct {
        RetryWait wait;
        const char* text;
    } cases[] = {
        {{6s, 6s, 3, 3, 0}, "サイトが応答しません。6 秒後に再試行します（3/3）"},
        {{5s, 2s, 2, 3, 503}, "サイトが混み合っています。2 秒後に再試行します（2/3）"},
        {{5s, 5s, 2, 3, 429}, "サイトが混み合っています。5 秒後に再試行します（2/3）"},
        {{2s, 1s, 2, 3, 500}, "サイトがエラーを返しました（HTTP 500）。1 秒後に再試行します（2/3）"},
        {{2s, 0s, 2, 3, 0}, "サイトが応答しません。再試行しています（2/3）"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RetryWaitText(c.wait), c.text);
}

TEST_F(FetchPageTest, AStopDuringAWaitTriesNoMore)
{
    FakeSource source({Answer(503)}, stop_);
    source.stopAtWait = 1;
    EXPECT_FALSE(FetchPage(state_, source, policy_, "http://site/a/", PageKind::Posting).Ok());
    EXPECT_EQ(source.urls.size(), 1u);
    EXPECT_EQ(state_.result.retries, 0);
    ASSERT_EQ(state_.result.failedPages.size(), 1u) << "the page is listed, so a resumed run fetches it";
    EXPECT_EQ(state_.result.failedPages[0].reason, kStoppedReason);
}

} // namespace
} // namespace tovaro
