#include "extract/job_data.h"

#include <string>
#include <vector>

#include "common/sjis_text.h"
#include "common/text_helpers.h"

namespace tovaro {

namespace {

// The escaped quote that wraps every key and text value of the page data.
constexpr std::string_view kQ = "\\\"";
constexpr std::string_view kEscapedLineBreak = "\\\\r\\\\n";
constexpr std::size_t kSalaryItems = 15;

struct Texts {
    std::string waveDash = Utf8ToSjis("～").Bytes();
    std::string bracket = Utf8ToSjis("【").Bytes();
    std::string kabu = Utf8ToSjis("（株）").Bytes();
    std::string kabushikiGaisha = Utf8ToSjis("株式会社").Bytes();
};

const Texts& T()
{
    static const Texts texts;
    return texts;
}

// clang-format off
enum class Key {
    None, JobId, PropertyId, ApplyingTo, JobTitle, Barometer, JobPosting, Salary, TimeText, PhoneNumber,
    CompanyName, Business, Representative, CompanyAddress, Tel, Fax, SameAs, DatePosted, ValidThrough,
    EntryManager,
};
// clang-format on

// The 9 bytes from the third byte of the trimmed item (the first two, the escaped quote, are not looked at).
bool HasPrefix(std::string_view t, std::string_view literal)
{
    return t.size() >= 11 && t.substr(2, 9) == literal;
}

// clang-format off
Key KeyOf(std::string_view t)
{
    if (t == "\\\"jobId\\\"") return Key::JobId;
    if (HasPrefix(t, "propertyI")) return Key::PropertyId;
    if (HasPrefix(t, "applyingT")) return Key::ApplyingTo;
    if (HasPrefix(t, "jobTitle\\")) return Key::JobTitle;
    if (HasPrefix(t, "#baromete")) return Key::Barometer;
    if (HasPrefix(t, "JobPostin")) return Key::JobPosting;
    if (HasPrefix(t, "salaryTex")) return Key::Salary;
    if (HasPrefix(t, "timeText\\")) return Key::TimeText;
    if (HasPrefix(t, "phoneNumb")) return Key::PhoneNumber;
    if (HasPrefix(t, "companyNa")) return Key::CompanyName;
    if (HasPrefix(t, "businessO")) return Key::Business;
    if (HasPrefix(t, "represent")) return Key::Representative;
    if (HasPrefix(t, "companyUr")) return Key::CompanyAddress;
    if (t == "\\\"tel\\\"") return Key::Tel;
    if (t == "\\\"fax\\\"") return Key::Fax;
    if (t == "\\\"sameAs\\\"") return Key::SameAs;
    if (HasPrefix(t, "datePoste")) return Key::DatePosted;
    if (HasPrefix(t, "validThro")) return Key::ValidThrough;
    if (HasPrefix(t, "entryMana")) return Key::EntryManager;
    return Key::None;
}
// clang-format on

// A double quote inside a value, as the page data escapes it (a quote escaped once for the data,
// then with its backslash once more for the script that holds it).
constexpr std::string_view kQuoteInValue = "\\\\\\\"";

// The value item trimmed, without its escaped quotes; a quote inside the value is kept as one.
std::string Unquoted(std::string_view item)
{
    const std::string_view trimmed = TrimView(item);
    if (!Contains(trimmed, kQuoteInValue))
        return Trim(RemoveAll(trimmed, kQ));
    std::string value;
    for (std::size_t i = 0; i < trimmed.size();) {
        if (trimmed.substr(i, kQuoteInValue.size()) == kQuoteInValue) {
            value += '"';
            i += kQuoteInValue.size();
        } else if (trimmed.substr(i, kQ.size()) == kQ) {
            i += kQ.size();
        } else {
            const std::size_t n = CharLength(trimmed, i); // a "\" may be the second byte of a character
            value.append(trimmed.substr(i, n));
            i += n;
        }
    }
    return Trim(value);
}

// A placeholder number (runs of zeros, or "0" alone) counts as no number.
std::string PhoneRule(std::string text)
{
    if (Contains(text, "0000-0000") || Contains(text, "00000") || text == "0")
        text.clear();
    return text;
}

std::string SalaryWalk(DelimitedReader& items, std::size_t i, const std::atomic<bool>& stop)
{
    std::string collected;
    for (std::size_t k = 1; k < kSalaryItems && !stop && items.Has(i + k + 1); ++k) {
        const std::string_view t = TrimView(items[i + k]);
        if (t == "\\\"timeText\\\"")
            break;
        if (k > 1 && Head(t, 2) == kQ)
            break;
        const std::string piece = Unquoted(t);
        if (piece.empty())
            continue;
        if (!collected.empty())
            collected += ',';
        collected += piece;
    }
    return Trim(collected);
}

// Position of the value item that a key reads, relative to the key.
// clang-format off
std::size_t ValueOffset(Key key)
{
    switch (key) {
    case Key::PropertyId: return 3;
    case Key::JobPosting: return 2;
    default: return 1;
    }
}
// clang-format on

// The company's fields: name, business, representative, address, telephone, fax, home page.
// `i` is the key's item; the telephone also takes the address from the item before it.
void ReadCompanyValue(Key key, const std::string& v, const DelimitedReader& items, std::size_t i, JobRecord& job)
{
    switch (key) {
    case Key::CompanyName: {
        std::string name = Trim(ReplaceAll(RemoveAll(v, "receptionHours"), T().kabu, T().kabushikiGaisha));
        if (!name.empty())
            job[Col::CompanyName] = SjisText(std::move(name));
        break;
    }
    case Key::Business:
        job[Col::CompanyBusiness] = SjisText(Trim(ReplaceAll(v, kEscapedLineBreak, " ")));
        break;
    case Key::Representative:
        job[Col::CompanyRepresentative] = SjisText(Trim(RemoveAll(v, "employees")));
        break;
    case Key::CompanyAddress: {
        const std::string address = Trim(RemoveAll(RemoveAll(v, kEscapedLineBreak), "tags"));
        if (!address.empty())
            job[Col::CompanyAddress] = SjisText(Trim(NormalizeNumberText(address)));
        break;
    }
    case Key::Tel:
        if (i >= 2) {
            const std::string phone = PhoneRule(Trim(RemoveAll(v, "fax")));
            if (!phone.empty() && phone.front() == '0')
                job[Col::CompanyPhone] = SjisText(Trim(phone));
            job[Col::CompanyAddress] = SjisText(Trim(NormalizeNumberText(Unquoted(items[i - 1]))));
        }
        break;
    case Key::Fax: {
        const std::string fax = PhoneRule(Trim(RemoveAll(v, "entryMethod")));
        if (!fax.empty() && fax.front() == '0')
            job[Col::CompanyFax] = SjisText(Trim(fax));
        break;
    }
    case Key::SameAs:
        if (Contains(v, "http"))
            job[Col::CompanyUrl] = SjisText(v);
        break;
    default:
        break;
    }
}

// The posting's own fields; the job id is kept for the property id that follows it.
void ReadPostingValue(Key key, const std::string& v, std::string& jobId, JobRecord& job)
{
    switch (key) {
    case Key::JobId:
        jobId = v;
        break;
    case Key::PropertyId:
        job[Col::JobNo] = SjisText(jobId.empty() ? v : Trim(RemoveAll(v, jobId)));
        break;
    case Key::ApplyingTo:
        job[Col::ApplyTo] = SjisText(v);
        break;
    case Key::JobTitle:
        job[Col::JobContent] = SjisText(v);
        break;
    case Key::Barometer:
        job[Col::EmploymentTerms] = SjisText(v);
        break;
    case Key::JobPosting: {
        const std::size_t at = FindText(v, T().bracket);
        job[Col::JobType] = SjisText(
            Trim(at == std::string::npos ? std::string_view(v) : std::string_view(v).substr(0, at)));
        break;
    }
    case Key::TimeText:
        job[Col::WorkHours] = SjisText(Trim(ReplaceAll(v, "?", T().waveDash)));
        break;
    case Key::PhoneNumber:
        job[Col::DedicatedPhone] = SjisText(Trim(PhoneRule(v)));
        break;
    case Key::DatePosted:
        job[Col::PostedFrom] = SjisText(Trim(ReplaceAll(v, "-", "/")));
        break;
    case Key::ValidThrough:
        job[Col::PostedUntil] = SjisText(Trim(ReplaceAll(v, "-", "/")));
        break;
    case Key::EntryManager:
        job[Col::ApplyContact] = SjisText(Trim(RemoveAll(v, "entryTelTimeText")));
        break;
    default:
        break;
    }
}

} // namespace

void ParseJobData(SjisView dataLine, JobRecord& job, const std::atomic<bool>& stopRequested)
{
    DelimitedReader items;
    ParseJobData(dataLine, job, stopRequested, items);
}

void ParseJobData(SjisView dataLine, JobRecord& job, const std::atomic<bool>& stopRequested, DelimitedReader& items)
{
    items.Reset(dataLine.Bytes());
    std::string jobId;
    for (std::size_t i = 0; items.Has(i); ++i) {
        items.Forget(i == 0 ? 0 : i - 1); // the telephone looks one item back
        const Key key = KeyOf(TrimView(items[i]));
        const std::size_t valueAt = i + ValueOffset(key);
        const bool hasValue = items.Has(valueAt);
        if (key == Key::EntryManager && !hasValue)
            return;
        if (key == Key::Salary) {
            job[Col::Salary] = SjisText(SalaryWalk(items, i, stopRequested));
        } else if (key != Key::None && hasValue) {
            const std::string v = Unquoted(items[valueAt]);
            ReadPostingValue(key, v, jobId, job);
            ReadCompanyValue(key, v, items, i, job);
            // The contact is the last item the page data holds for us.
            if (key == Key::EntryManager)
                return;
        }
        if (stopRequested)
            return;
    }
}

} // namespace tovaro
