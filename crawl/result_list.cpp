#include "crawl/result_list.h"

#include <charconv>

#include "common/sjis_text.h"
#include "common/text_helpers.h"
#include "crawl/crawl_run.h"
#include "crawl/page_fetch.h"

namespace tovaro {

namespace {

constexpr std::string_view kTotalMarker = "\\\"totalCount\\\"";
constexpr std::string_view kLinkMarker = "\\\"/jobde";
constexpr std::string_view kKindMark = "\\\"D\\\"";
constexpr std::string_view kServiceLinkMarker = "\\\"/hw-jobd";
constexpr std::size_t kKindLookAhead = 4;

// A decimal integer, the whole text; anything else (overflow included) is 0.
int ToIntOrZero(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (ec == std::errc() && end == text.data() + text.size() && !text.empty()) ? value : 0;
}

bool HasKindMark(const std::vector<std::string>& tokens, std::size_t i, const std::atomic<bool>& stop)
{
    for (std::size_t j = 1; j <= kKindLookAhead; ++j) {
        if (stop || i + j + 1 >= tokens.size())
            return false;
        if (Contains(tokens[i + j], kKindMark))
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> ResultLineTokens(const std::vector<std::string>& utf8Lines)
{
    if (utf8Lines.empty())
        return {};
    return SplitDelimitedText(Utf8ToSjis(TrimView(utf8Lines.back())));
}

int ReadListTotal(const std::vector<std::string>& tokens, const std::atomic<bool>& stopRequested)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (TrimView(tokens[i]) == kTotalMarker) {
            if (i + 1 < tokens.size())
                return ToIntOrZero(TrimView(RemoveAll(TrimView(tokens[i + 1]), ",")));
            return 0;
        }
        if (stopRequested)
            return 0;
    }
    return 0;
}

std::string CleanLink(std::string_view token)
{
    const std::string converted = Utf8ToSjis(TrimView(token));
    return Trim(RemoveAll(RemoveAll(converted, "\\"), "\""));
}

void WalkResultLinks(const std::vector<std::string>& tokens, const int& listDone, int listTotal,
                     const std::atomic<bool>& stopRequested, const std::function<bool(const DetailLink&)>& visit)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view t = TrimView(tokens[i]);
        bool goOn = true;
        if (Head(t, kLinkMarker.size()) == kLinkMarker) {
            if (HasKindMark(tokens, i, stopRequested))
                goOn = visit({CleanLink(t), false});
        } else if (Head(t, kServiceLinkMarker.size()) == kServiceLinkMarker) {
            goOn = visit({CleanLink(t), true});
        }
        if (!goOn || listDone >= listTotal || stopRequested)
            return;
    }
}

void CrawlResultList(RunState& state, const RunEnvironment& env, RunHost& host, const std::string& searchPath)
{
    state.ListTotal = 0;
    state.ListDone = 0;
    const auto showStatus = [&] {
        host.RunOnUiThread([&] { host.ShowStatus(StatusText(state.ConditionText, state.ListDone, state.ListTotal)); });
    };
    const std::string failure = FetchPageLines(state, env, env.BaseUrl + "/" + searchPath);
    const std::vector<std::string> tokens = failure.empty() ? ResultLineTokens(state.Buffers.lines)
                                                            : std::vector<std::string>();
    ReleaseLargePageBuffers(state.Buffers);
    state.ListTotal = ReadListTotal(tokens, state.StopRequested);
    if (state.ListTotal < 1 || state.Ending()) {
        showStatus();
        return;
    }
    WalkResultLinks(tokens, state.ListDone, state.ListTotal, state.StopRequested, [&](const DetailLink& link) {
        VisitPosting(state, env, link);
        ++state.ListDone;
        showStatus();
        return !state.Ending();
    });
}

} // namespace tovaro
