// The rules of retrying, against a stand-in for the site: which answers count as failed, the waits
// (the site's Retry-After capped), the attempts, three failed pages in a row, a stop during a wait.

#include "crawl/retry_policy.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
        const DownloadResult answer = answers_.front();
        if (answers_.size() > 1)
            answers_.pop_front();
        return answer;
    }
    void Pause(const std::atomic<bool>&) override { ++pauses; }
    void Wait(std::chrono::milliseconds wait, const std::atomic<bool>&) override
    {
        waits.push_back(wait);
        if (static_cast<int>(waits.size()) == stopAtWait)
            stop_ = true;
    }

    std::vector<std::string> urls;
    std::vector<std::chrono::milliseconds> waits;
    int pauses = 0;
    int stopAtWait = 0;

private:
    std::deque<DownloadResult> answers_;
    std::atomic<bool>& stop_;
};

TEST(RetryPolicy, WhichAnswersCountAsFailed)
{
    DownloadResult cut = Answer(200);
    cut.complete = false;
    cut.error = "Transferred a partial file";
    DownloadResult large = Answer(200);
    large.complete = false;
    large.tooLarge = true;
    struct Case {
        const char* name;
        DownloadResult answer;
        std::string failure;
    };
    const Case cases[] = {
        {"200", Answer(200), ""},
        {"404", Answer(404), ""},
        {"403", Answer(403), ""},
        {"408", Answer(408), "HTTP 408"},
        {"429", Answer(429), "HTTP 429"},
        {"500", Answer(500), "HTTP 500"},
        {"503", Answer(503), "HTTP 503"},
        {"cut short", cut, "Transferred a partial file"},
        {"too large", large, "too large"},
        {"unreachable", Unreachable(), "Couldn't connect to server"},
    };
    const RetryPolicy policy;
    for (const Case& c : cases)
        EXPECT_EQ(policy.Failure(c.answer), c.failure) << c.name;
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

class FetchPageTest : public ::testing::Test {
protected:
    std::atomic<bool> stop_{false};
    RunState state_{stop_};
    RetryPolicy policy_;
};

TEST_F(FetchPageTest, AFailedPageIsTriedThreeTimesAfterTheWaitsThenCounted)
{
    FakeSource source({Answer(503)}, stop_);
    const Status fetched = FetchPage(state_, source, policy_, "http://site/a/");
    EXPECT_EQ(fetched.Error(), "HTTP 503");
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
    EXPECT_TRUE(FetchPage(state_, source, policy_, "http://site/a/"));
    EXPECT_EQ(source.waits, (std::vector{5000ms, 60000ms}));
    EXPECT_TRUE(state_.result.failedPages.empty());
    EXPECT_EQ(state_.result.retries, 2);
}

TEST_F(FetchPageTest, APageFetchedAtOnceIsNotRetried)
{
    FakeSource source({Answer(404)}, stop_);
    EXPECT_TRUE(FetchPage(state_, source, policy_, "http://site/gone/"));
    EXPECT_EQ(source.urls.size(), 1u);
    EXPECT_TRUE(source.waits.empty());
}

TEST_F(FetchPageTest, ThreeFailedPagesInARowMeanTheSiteStoppedAnswering)
{
    FakeSource failing({Unreachable()}, stop_);
    FakeSource fine({Answer(200)}, stop_);
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/1/"));
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/2/"));
    EXPECT_TRUE(FetchPage(state_, fine, policy_, "http://site/3/")) << "a page fetched ends the streak";
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/4/"));
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/5/"));
    EXPECT_FALSE(state_.result.siteStoppedAnswering);
    EXPECT_FALSE(FetchPage(state_, failing, policy_, "http://site/6/"));
    EXPECT_TRUE(state_.result.siteStoppedAnswering);
    EXPECT_TRUE(state_.Ending());
    EXPECT_EQ(state_.result.failedPages.size(), 5u);
    EXPECT_EQ(state_.result.downloadsReached, 1);
}

TEST_F(FetchPageTest, AStopDuringAWaitTriesNoMore)
{
    FakeSource source({Answer(503)}, stop_);
    source.stopAtWait = 1;
    const Status fetched = FetchPage(state_, source, policy_, "http://site/a/");
    EXPECT_FALSE(fetched);
    EXPECT_EQ(source.urls.size(), 1u);
    EXPECT_EQ(state_.result.retries, 0);
    EXPECT_EQ(state_.result.failedPages.size(), 1u) << "the page is listed, so a resumed run fetches it";
}

} // namespace
} // namespace tovaro
