#include "cli/cli_list.h"

#include <iostream>

#include "cli/cli_run.h"
#include "cli/cli_text.h"
#include "common/sjis_text.h"
#include "report/ending_texts.h"

namespace tovaro {

namespace {

// "  12  text\n": the number right-aligned to `width` digits, then the text (trimmed, UTF-8),
// indented by `indent` spaces.
std::string NumberedLine(std::size_t number, std::size_t width, std::size_t indent, const SjisText& text)
{
    std::string line = std::to_string(number);
    line.insert(0, width > line.size() ? width - line.size() : 0, ' ');
    return line + "  " + std::string(indent, ' ') + SjisToUtf8(Trim(text)) + "\n";
}

// The number of decimal digits of `n`.
std::size_t Digits(std::size_t n)
{
    return std::to_string(n).size();
}

// The text of the list `o.list` asks for, read from the reference database of `appDir`; fails with
// the reason the database cannot be used.
Result<std::string> ListText(const CliOptions& o, const std::filesystem::path& appDir, ReferenceDatabase& db)
{
    if (Status usable = CheckReferenceDatabase(db, appDir); !usable)
        return usable.Failed();
    if (o.list == CliList::Places) {
        const Result<std::vector<SjisText>> places = ReadPlaceList(db, o.area);
        if (!places)
            return places.Failed();
        return PlaceListText(*places);
    }
    const Result<std::vector<JobCategoryRow>> rows = db.ReadJobCategories();
    if (!rows)
        return rows.Failed();
    return CategoryListText(BuildCategoryTree(*rows));
}

} // namespace

std::string PlaceListText(const std::vector<SjisText>& list)
{
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i)
        text += NumberedLine(i + 1, Digits(list.size()), 0, list[i]);
    return text;
}

std::string CategoryListText(const std::vector<CategoryNode>& tree)
{
    std::string text;
    for (std::size_t i = 0; i < tree.size(); ++i)
        text += NumberedLine(i, Digits(tree.empty() ? 0 : tree.size() - 1), 2 * static_cast<std::size_t>(tree[i].level),
                             tree[i].text);
    return text;
}

int ListCli(const CliOptions& o, const std::filesystem::path& exeDir, std::ostream& out)
{
    ReferenceDatabase db;
    const Result<std::string> text = ListText(o, AppDirOf(o, exeDir), db);
    if (!text) {
        std::cerr << "tovaro-cli: " << DatabaseUnusable(db, Say(text.Failed())) << "\n";
        return kExitDatabase;
    }
    out << *text;
    return 0;
}

} // namespace tovaro
