/*
 * Reads an ordinary job detail page in two passes: a walk over the page's HTML tokens, then
 * ParseJobData on the page's last line, which is skipped on a stop request. PageWalk::Run moves
 * forward over the tokens. A marked paragraph gives the apply parameter, and h4 headings hand off
 * to section readers that scan forward, within a limit, up to the next heading or rule.
 * Scale-container divs hand off to the rating widgets, chosen by the title paragraph before them.
 * The features section ends the walk. Salary and working hours replace the work conditions while
 * working days appends to them, so the page's order decides the result.
 */
#include "extract/job_detail.h"

#include <array>
#include <string_view>

#include "common/sjis_text.h"
#include "common/text_helpers.h"
#include "extract/job_data.h"
#include "extract/page_tokens.h"

namespace tovaro {

namespace {

// Scans stop after 200 tokens for a section and 150 for a widget; features start five tokens after
// their heading; each rating widget has five steps.
constexpr std::size_t kSectionLimit = 200;
constexpr std::size_t kWidgetLimit = 150;
constexpr std::size_t kFeaturesFirstToken = 5;
constexpr int kSteps = 5;

struct Texts {
    std::string workPlace = Utf8ToSjis("勤務地").Bytes();
    std::string features = Utf8ToSjis("求人の特徴").Bytes();
    std::string salary = Utf8ToSjis("給与").Bytes();
    std::string workHours = Utf8ToSjis("勤務時間").Bytes();
    std::string workDays = Utf8ToSjis("勤務日数").Bytes();
    std::string address = Utf8ToSjis("住所").Bytes();
    std::string addressLabel = Utf8ToSjis("住所</p").Bytes();
    std::string featureFlagNote = Utf8ToSjis("特徴フラグについて").Bytes();
    std::string comma = Utf8ToSjis("、").Bytes();
    std::string waveDash = Utf8ToSjis("～").Bytes();
    std::string ageGroup = Utf8ToSjis("多い年齢層").Bytes();
    std::string genderRatio = Utf8ToSjis("男女の割合").Bytes();
    std::string workStyle = Utf8ToSjis("仕事スタイル").Bytes();
    std::string atmosphere = Utf8ToSjis("職場雰囲気").Bytes();
    // E.g. genderSteps[1] is "男性:75%、女性:25%", taken from index 1 of both percentage lists.
    std::array<std::string, kSteps> genderSteps = Steps("男性", "女性");
    std::array<std::string, kSteps> styleSteps = Steps("一人で", "大勢で");
    std::array<std::string, kSteps> atmosphereSteps = Steps("しずか", "にぎやか");

    // Left share goes from 100% down to 0% while the right goes up, so the two always add to 100.
    static std::array<std::string, kSteps> Steps(const char* left, const char* right)
    {
        static constexpr std::array<const char*, kSteps> left_pct = {"100", "75", "50", "25", "0"};
        static constexpr std::array<const char*, kSteps> right_pct = {"0", "25", "50", "75", "100"};
        std::array<std::string, kSteps> steps;
        for (int i = 0; i < kSteps; ++i)
            steps[i] =
                Utf8ToSjis(std::string(left) + ":" + left_pct[i] + "%、" + right + ":" + right_pct[i] + "%").Bytes();
        return steps;
    }
};

const Texts& T()
{
    static const Texts texts;
    return texts;
}

class PageWalk {
public:
    PageWalk(const PageTokens& tokens, JobRecord& job, const std::atomic<bool>& stop)
        : tok_(tokens), job_(job), stop_(stop)
    {
    }

    void Run();

private:
    bool Readable(std::size_t s, std::size_t j, std::size_t limit) const
    {
        // j counts tokens after the section start s; the + 1 leaves room for the token after s +
        // j, which TaggedText reads.
        return j < limit && !stop_ && s + j + 1 < tok_.size();
    }
    bool EndsSection(SjisView token) const
    {
        const std::string_view head = TokenHead(token);
        return head == "<h4" || head == "<hr";
    }
    // The text of a span (or paragraph) tag at s + j: the token after it, when it closes there.
    bool TaggedText(std::size_t at, std::string_view head, std::string_view closing) const
    {
        return TokenHead(tok_[at]) == head && at + 1 < tok_.size() && Contains(tok_[at + 1].Bytes(), closing);
    }
    static void Join(std::string& joined, const std::string& item, std::string_view joiner)
    {
        // Empty items are skipped, so no leading or doubled joiner appears.
        if (item.empty())
            return;
        if (!joined.empty())
            joined += joiner;
        joined += item;
    }

    void ReadWorkPlace(std::size_t s);
    void ReadFeatures(std::size_t s);
    std::string ReadSpansOrParagraphs(std::size_t s, std::string_view head, std::string_view closing);
    void ReadWidget(std::size_t s);
    std::string ReadChoices(std::size_t s);
    std::string ReadSteps(std::size_t s, const std::array<std::string, kSteps>& steps);

    const PageTokens& tok_;
    JobRecord& job_;
    const std::atomic<bool>& stop_;
};

void PageWalk::Run()
{
    const Texts& t = T();
    for (std::size_t s = 0; s < tok_.size(); ++s) {
        const std::string_view head = TokenHead(tok_[s]);
        const bool hasNext = s + 1 < tok_.size();
        // The paragraph with this exact class marker; the text token after it is the value.
        if (head == "<p " && hasNext && Contains(tok_[s].Bytes(), "_text_o0lxj_27")) {
            job_[Col::ApplyParameter] = SjisText(CleanToken(tok_[s + 1], "</p"));
        } else if (head == "<h4" && hasNext) {
            const std::string_view heading = TrimView(tok_[s + 1].Bytes());
            if (Contains(heading, t.workPlace)) {
                ReadWorkPlace(s);
            } else if (Contains(heading, t.features)) {
                ReadFeatures(s);
                // Tokens after the features section are not walked, so only widgets before it are
                // read.
                return;
            } else if (Contains(heading, t.salary) || Contains(heading, t.workHours)) {
                // An assignment: when both salary and working-hours headings appear, the later
                // one's text replaces the earlier one's.
                job_[Col::WorkConditions] = SjisText(Trim(ReadSpansOrParagraphs(s, "<sp", "</span")));
            } else if (Contains(heading, t.workDays)) {
                // Appended after a comma; if working days came before a salary or hours heading,
                // that heading would overwrite it.
                SjisText& conditions = job_[Col::WorkConditions];
                if (!conditions.empty())
                    conditions += SjisText(t.comma);
                conditions += SjisText(Trim(ReadSpansOrParagraphs(s, "<p ", "</p")));
            }
        } else if (head == "<di" && s >= 2 && Contains(tok_[s].Bytes(), "_scaleContainer_")) {
            ReadWidget(s);
        }
        if (stop_)
            return;
    }
}

// Every text token after the paragraph labelled 住所, up to the next heading or rule. Text parts that
// the page separates with an empty comment are joined again without a gap.
void PageWalk::ReadWorkPlace(std::size_t s)
{
    const Texts& t = T();
    bool afterLabel = false;
    std::string joined;
    for (std::size_t j = 1; Readable(s, j, kSectionLimit); ++j) {
        const SjisView token = tok_[s + j];
        if (EndsSection(token))
            break;
        if (TokenHead(token) == "<p ") {
            // The label is in the text token after the paragraph tag; from then on every text
            // token up to the section's end is part of the address.
            if (s + j + 1 < tok_.size() && Contains(tok_[s + j + 1].Bytes(), t.addressLabel))
                afterLabel = true;
        } else if (afterLabel && TrimView(token.Bytes()).substr(0, 1) != "<") {
            std::string item = RemoveAll(RemoveAll(RemoveAll(TrimView(token.Bytes()), "<!-- --"), "</p"), t.address);
            Join(joined, Trim(item), {});
        }
    }
    job_[Col::WorkPlace] = SjisText(Trim(NormalizeNumberText(joined)));
}

void PageWalk::ReadFeatures(std::size_t s)
{
    const Texts& t = T();
    std::string joined;
    // No token limit: the section runs to its closing section tag, a rule, or the end of the page.
    for (std::size_t j = kFeaturesFirstToken; Readable(s, j, static_cast<std::size_t>(-1)); ++j) {
        const SjisView token = tok_[s + j];
        // Unlike the other sections, an h4 does not end this one.
        if (TrimView(token.Bytes()) == "</section" || TokenHead(token) == "<hr")
            break;
        if (TaggedText(s + j, "<sp", "</span")) {
            const std::string item = RemoveAll(RemoveAll(TrimView(tok_[s + j + 1].Bytes()), "</span"),
                                               t.featureFlagNote);
            Join(joined, Trim(item), t.comma);
        }
    }
    job_[Col::Features] = SjisText(Trim(joined));
}

// The salary / working-hours sections (spans) and the working-days section (paragraphs).
std::string PageWalk::ReadSpansOrParagraphs(std::size_t s, std::string_view head, std::string_view closing)
{
    const Texts& t = T();
    std::string joined;
    for (std::size_t j = 1; Readable(s, j, kSectionLimit); ++j) {
        if (EndsSection(tok_[s + j]))
            break;
        if (TaggedText(s + j, head, closing)) {
            // '?' becomes the wave dash, e.g. "9:00?18:00" becomes "9:00～18:00".
            const std::string item = ReplaceAll(RemoveAll(TrimView(tok_[s + j + 1].Bytes()), closing), "?", t.waveDash);
            Join(joined, Trim(item), t.comma);
        }
    }
    return joined;
}

void PageWalk::ReadWidget(std::size_t s)
{
    const Texts& t = T();
    const std::string title = CleanToken(tok_[s - 1], "</p");
    // Only these four exact titles are read; any other widget is ignored.
    if (title == t.ageGroup)
        job_[Col::AgeGroup] = SjisText(ReadChoices(s));
    else if (title == t.genderRatio)
        job_[Col::GenderRatio] = SjisText(ReadSteps(s, t.genderSteps));
    else if (title == t.workStyle)
        job_[Col::WorkStyle] = SjisText(ReadSteps(s, t.styleSteps));
    else if (title == t.atmosphere)
        job_[Col::Atmosphere] = SjisText(ReadSteps(s, t.atmosphereSteps));
}

// A widget ends at the next widget's container or at a title marker.
bool EndsWidget(SjisView token)
{
    return Contains(token.Bytes(), "_scaleContainer_") || Contains(token.Bytes(), "_title_");
}

// Several choices: the label four tokens after every selected mark.
std::string PageWalk::ReadChoices(std::size_t s)
{
    std::string joined;
    for (std::size_t j = 1; Readable(s, j, kWidgetLimit); ++j) {
        const SjisView token = tok_[s + j];
        if (EndsWidget(token))
            break;
        // The token four ahead must close a paragraph, so a selected mark without a label there
        // adds nothing.
        if (Contains(token.Bytes(), "_isSelected_") && s + j + 4 < tok_.size() &&
            Contains(tok_[s + j + 4].Bytes(), "</p"))
            Join(joined, CleanToken(tok_[s + j + 4], "</p"), T().comma);
    }
    return Trim(joined);
}

// Five steps: the selected mark inside the n-th dot wrapper gives step n.
std::string PageWalk::ReadSteps(std::size_t s, const std::array<std::string, kSteps>& steps)
{
    int wrappers = 0;
    for (std::size_t j = 1; Readable(s, j, kWidgetLimit); ++j) {
        const SjisView token = tok_[s + j];
        if (EndsWidget(token))
            break;
        if (Contains(token.Bytes(), "_dotWrapper_")) {
            // A sixth wrapper ends the scan with no step.
            if (++wrappers > kSteps)
                break;
            continue;
        }
        if (Contains(token.Bytes(), "_isSelected_")) {
            // E.g. a selected mark after the second wrapper gives steps[1], 75% / 25%; a mark
            // before any wrapper gives nothing.
            if (wrappers >= 1 && wrappers <= kSteps)
                return Trim(steps[static_cast<std::size_t>(wrappers - 1)]);
            break;
        }
    }
    // No step found gives empty text, which ReadWidget still assigns, clearing the column.
    return {};
}

} // namespace

void ReadJobDetailPage(std::string_view utf8Page, JobRecord& job, const std::atomic<bool>& stopRequested)
{
    PageBuffers buffers;
    ReadJobDetailPage(utf8Page, job, stopRequested, buffers);
}

void ReadJobDetailPage(std::string_view utf8Page, JobRecord& job, const std::atomic<bool>& stopRequested,
                       PageBuffers& buffers)
{
    // An empty page returns before Cut, leaving both the buffers and the record as they were.
    if (utf8Page.empty())
        return;
    PageTokens& page = buffers.page;
    page.Cut(utf8Page);
    PageWalk(page, job, stopRequested).Run();
    // The data line comes from the same cut page; buffers.dataItems is the reader kept from page
    // to page.
    if (!stopRequested)
        ParseJobData(page.LastLine(), job, stopRequested, buffers.dataItems);
}

} // namespace tovaro
