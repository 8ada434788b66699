/*
 * Reads the detail page of a posting from the public employment service into a JobRecord. The page
 * is cut into tokens in the run's buffers, and one forward walk checks each token's head. An h1
 * gives the company name, job content and employment terms from its neighbours, and a paragraph
 * marked _jobNo_ gives the job number. Label paragraphs add the experience and licence values to
 * the work conditions, and h4 headings matched against a fixed table give salary, hours, place,
 * business and address. The walk stops early when the stop flag is set, and the 応募先 mark is
 * written after it in either case.
 */
#include "extract/hw_job_detail.h"

#include <optional>
#include <string_view>
#include <utility>

#include "common/sjis_text.h"
#include "common/text_helpers.h"
#include "extract/page_tokens.h"

namespace tovaro {

namespace {

// How many tokens after a label (4) or a heading (14) ValueSearch looks for the marked value
// paragraph.
constexpr std::size_t kLabelWindow = 4;
constexpr std::size_t kHeadingWindow = 14;
// An h1 is read as the title only from token 5 on; ReadTitle reads back to i - 4, which this keeps
// in range.
constexpr std::size_t kFirstTitle = 5;

struct Texts {
    std::string experience = Utf8ToSjis("必要な経験等").Bytes();
    std::string licence = Utf8ToSjis("必要な免許・資格等").Bytes();
    std::string salary = Utf8ToSjis("給与").Bytes();
    std::string workHours = Utf8ToSjis("勤務時間").Bytes();
    std::string workPlace = Utf8ToSjis("勤務地").Bytes();
    std::string business = Utf8ToSjis("事業内容").Bytes();
    std::string location = Utf8ToSjis("所在地").Bytes();
    std::string waveDash = Utf8ToSjis("～").Bytes();
    std::string serviceMark = Utf8ToSjis("（ハローワーク求人）").Bytes();
};

// Built once on first use and shared; the labels are held as Shift-JIS bytes so they compare
// directly with cleaned tokens.
const Texts& T()
{
    static const Texts texts;
    return texts;
}

struct HeadingRow {
    // A pointer to a Texts member, so the table can be constexpr while the texts themselves are
    // built at run time by T().
    const std::string Texts::*heading;
    std::string_view marker;
    Col column;
    bool normalize;
};

// ReadHeading uses the first row whose heading equals the h4 text; rows with normalize set also
// pass the value through NormalizeNumberText.
constexpr HeadingRow kHeadings[] = {
    {&Texts::salary, "_contentText", Col::Salary, false},
    {&Texts::workHours, "_infoValue_", Col::WorkHours, false},
    {&Texts::workPlace, "_infoValue_", Col::WorkPlace, false},
    {&Texts::business, "_contentText", Col::CompanyBusiness, true},
    {&Texts::location, "_contentText", Col::CompanyAddress, true},
};

class PieceWalk {
public:
    PieceWalk(const PageTokens& pieces, JobRecord& job, const std::atomic<bool>& stop)
        : p_(pieces), job_(job), stop_(stop)
    {
    }

    void Run()
    {
        for (std::size_t i = 0; i < p_.size(); ++i) {
            const std::string_view head = TokenHead(p_[i]);
            const bool hasNext = i + 1 < p_.size();
            if (head == "<h1") {
                if (i >= kFirstTitle && hasNext)
                    ReadTitle(i);
            } else if (head == "<p ") {
                if (Contains(p_[i].Bytes(), "_jobNo_")) {
                    if (i + 2 < p_.size())
                        job_[Col::JobNo] = SjisText(CleanToken(p_[i + 2], "</p"));
                } else if (Contains(p_[i].Bytes(), "_infoLabel_") && hasNext) {
                    ReadLabel(i);
                }
            } else if (head == "<h4" && hasNext) {
                ReadHeading(i);
            }
            if (stop_)
                return;
        }
    }

private:
    void ReadTitle(std::size_t i)
    {
        // The company name is the token just before the h1, the job content the one just after,
        // and the employment terms four tokens before it.
        job_[Col::CompanyName] = SjisText(CleanToken(p_[i - 1], "</p"));
        job_[Col::JobContent] = SjisText(CleanToken(p_[i + 1], "</h1"));
        job_[Col::EmploymentTerms] = SjisText(CleanToken(p_[i - 4], "</span"));
    }

    // The two labels whose values collect in 勤務条件, in page order, with nothing between them.
    void ReadLabel(std::size_t i)
    {
        const std::string label = CleanToken(p_[i + 1], "</p");
        if (label != T().experience && label != T().licence)
            return;
        // A label with no marked value within four tokens adds nothing to the field.
        if (const auto value = ValueSearch(i, kLabelWindow, "_infoValue_"))
            job_[Col::WorkConditions] += SjisText(Trim(CleanToken(*value, "</p")));
    }

    void ReadHeading(std::size_t i)
    {
        const std::string heading = CleanToken(p_[i + 1], "</h4");
        for (const HeadingRow& row : kHeadings) {
            if (heading != T().*row.heading)
                continue;
            // With no marked value found, the empty view gives an empty value, which still
            // overwrites the column.
            const std::string found(ValueSearch(i, kHeadingWindow, row.marker).value_or(SjisView()).Bytes());
            // Closing-paragraph marks are removed and each '?' becomes the wave dash, e.g.
            // "9:00?18:00" becomes "9:00～18:00".
            std::string value = Trim(ReplaceAll(RemoveAll(found, "</p"), "?", T().waveDash));
            job_[row.column] = SjisText(row.normalize ? Trim(NormalizeNumberText(value)) : std::move(value));
            return;
        }
    }

    // The piece after the first paragraph marked `marker` within `window` pieces after piece i,
    // trimmed. The last piece is never taken as a marked paragraph, since no value follows it.
    std::optional<SjisView> ValueSearch(std::size_t i, std::size_t window, std::string_view marker) const
    {
        for (std::size_t k = 1; k <= window; ++k) {
            // i + k + 1 must exist, since the value is the token after the marked paragraph.
            if (stop_ || i + k + 1 >= p_.size())
                break;
            if (TokenHead(p_[i + k]) == "<p " && Contains(p_[i + k].Bytes(), marker))
                return SjisView(TrimView(p_[i + k + 1].Bytes()));
        }
        return std::nullopt;
    }

    const PageTokens& p_;
    JobRecord& job_;
    const std::atomic<bool>& stop_;
};

} // namespace

void ReadHwJobDetailPage(std::string_view utf8Page, JobRecord& job, const std::atomic<bool>& stopRequested)
{
    PageBuffers buffers;
    ReadHwJobDetailPage(utf8Page, job, stopRequested, buffers);
}

void ReadHwJobDetailPage(std::string_view utf8Page, JobRecord& job, const std::atomic<bool>& stopRequested,
                         PageBuffers& buffers)
{
    if (!utf8Page.empty()) {
        buffers.page.Cut(utf8Page);
        PieceWalk(buffers.page, job, stopRequested).Run();
    }
    // Placed outside the empty-page check, so this branch and a stopped walk both still reach it.
    job[Col::ApplyTo] = SjisText(T().serviceMark);
}

} // namespace tovaro
