/*
 * Builds the report's JSON text in one pass through JsonWriter, which appends each token as it is
 * called. The writer tracks only whether the next value needs a comma before it. RunReportJson
 * opens the top object and calls the section writers in a fixed order, so the order of keys in the
 * output follows the order of the calls. Each Open needs its matching Close, because the writer
 * does not track nesting. Keys are fixed English words, while texts are the report's own, escaped
 * by JsonString.
 */
#include "report/report_json.h"

#include <chrono>

#include "common/sjis_text.h"
#include "report/ending_texts.h"
#include "report/failure_words.h"
#include "report/report_charts.h"
#include "report/report_text.h"

namespace tovaro {

namespace {

// Builds one JSON document; values are written as they are added, commas between them.
class JsonWriter {
public:
    // Opening a container first separates it from a preceding sibling, then marks it empty so that
    // its first member gets no comma.
    JsonWriter& Open(char bracket)
    {
        Separate();
        text_ += bracket;
        first_ = true;
        return *this;
    }
    JsonWriter& Close(char bracket)
    {
        // After a close, the next sibling at the outer level needs a comma.
        text_ += bracket;
        first_ = false;
        return *this;
    }
    JsonWriter& Key(std::string_view key)
    {
        Separate();
        text_ += JsonString(key) + ":";
        first_ = true; // the value that follows takes no comma
        return *this;
    }
    // Trace: Open('{') gives "{"; Field("version", 1) then adds "version":1 with no comma; the
    // next Field adds a comma first, giving {"version":1,"outcome":...}.
    JsonWriter& String(std::string_view value) { return Raw(JsonString(value)); }
    JsonWriter& Number(long long value) { return Raw(std::to_string(value)); }
    JsonWriter& Field(std::string_view key, std::string_view value) { return Key(key).String(value); }
    JsonWriter& Field(std::string_view key, long long value) { return Key(key).Number(value); }
    // Moves the text out, so the writer holds nothing usable afterwards; a trailing newline ends
    // the document.
    std::string Take() { return std::move(text_) + "\n"; }

private:
    JsonWriter& Raw(const std::string& value)
    {
        Separate();
        text_ += value;
        return *this;
    }
    void Separate()
    {
        // first_ is true right after an Open or a Key, and false after any value or Close.
        if (!first_)
            text_ += ",";
        first_ = false;
    }
    std::string text_;
    bool first_ = true;
};

void WriteSearches(JsonWriter& json, const RunTally& tally)
{
    json.Key("searches").Open('[');
    for (const SearchTally& s : tally.searches) {
        json.Open('{')
            .Field("condition", SjisToUtf8(s.condition))
            .Field("address", AddressText(s.address))
            .Field("total", s.total)
            .Field("links", s.links)
            .Field("visited", s.visited)
            .Field("rows", s.rows)
            .Field("failed", s.failed)
            .Field("skipped", s.skipped)
            .Field("reached", s.reached)
            .Field("shortfall", Shortfall(s))
            .Field("splits", s.splits)
            .Close('}');
    }
    json.Close(']');
}

void WriteColumns(JsonWriter& json, const RunTally& tally)
{
    json.Key("columns").Open('[');
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        json.Open('{')
            .Field("name", ColumnName(static_cast<Col>(c)))
            .Field("filled", tally.columnsFilled[c])
            .Close('}');
    json.Close(']');
}

void WriteUnconvertible(JsonWriter& json, const RunTally& tally)
{
    // The count and the examples share one object, and the examples may be fewer than the count.
    json.Key("unconvertible").Open('{').Field("count", tally.unconvertible).Key("examples").Open('[');
    for (const UnconvertibleExample& e : tally.unconvertibleExamples) {
        json.Open('{')
            .Field("address", AddressText(e.address))
            .Field("column", ColumnName(e.column))
            .Field("text", e.text)
            .Field("code", CodePointText(e.code))
            .Close('}');
    }
    json.Close(']').Close('}');
}

void WritePage(JsonWriter& json, const FailedPage& page)
{
    json.Open('{')
        .Field("address", AddressText(page.address))
        .Field("reason", page.reason)
        .Field("kind", WordsOf(page.kind).name)
        .Close('}');
}

// The numbers of the HTML report's charts.
void WriteCharts(JsonWriter& json, const RunResult& r)
{
    json.Key("charts").Open('{');
    for (const bool byPlace : {true, false}) {
        // Uses the same RowsBy bars as the HTML charts, so the names and the その他 bar match the
        // page.
        json.Key(byPlace ? "rowsByPlace" : "rowsByCategory").Open('[');
        for (const ChartBar& bar : RowsBy(r.tally, byPlace))
            json.Open('{').Field("name", bar.label).Field("rows", bar.value).Close('}');
        json.Close(']');
    }
    if (!r.bookRuns.empty()) {
        json.Key("bookRuns").Open('[');
        // Unlike the HTML pair chart, each run here also carries its re-listed count.
        for (const BookRun& run : r.bookRuns)
            json.Open('{')
                .Field("started", LocalTimeText(run.started))
                .Field("new", run.counts.newPostings)
                .Field("listedAgain", run.counts.listedAgain)
                .Field("ended", run.counts.ended)
                .Close('}');
        json.Close(']');
    }
    json.Close('}');
}

void WriteWarnings(JsonWriter& json, const std::vector<ReportWarning>& warnings)
{
    json.Key("warnings").Open('[');
    for (const ReportWarning& w : warnings) {
        // columns is an array of column names, and it is empty for a warning that names none.
        json.Open('{').Field("kind", WarningKindName(w.kind)).Key("columns").Open('[');
        for (const Col c : w.columns)
            json.String(ColumnName(c));
        json.Close(']').Field("message", w.message).Close('}');
    }
    json.Close(']');
}

} // namespace

std::string RunReportJson(const RunReport& report)
{
    const RunResult& r = report.result;
    JsonWriter json;
    // version lets a script know the layout of the keys; outcome is the name of the run's
    // classified result.
    json.Open('{').Field("version", 1).Field("outcome", ClassifyRun(r).reportName);
    json.Key("conditions").Open('[');
    for (const ConditionLine& line : report.conditions)
        json.Open('{').Field("label", line.label).Field("value", line.value).Close('}');
    json.Close(']');
    json.Field("started", LocalTimeText(RunBegan(r)))
        .Field("ended", LocalTimeText(r.ended))
        .Field("seconds", std::chrono::duration_cast<std::chrono::seconds>(RunDuration(r)).count())
        .Field("output", report.output)
        .Field("rows", r.rowsWritten)
        .Field("downloads", r.downloadsTried)
        .Field("retries", r.retries);
    json.Key("failedPages").Open('[');
    for (const FailedPage& page : r.failedPages)
        WritePage(json, page);
    json.Close(']');
    json.Key("removedPostings").Open('[');
    for (const FailedPage& page : r.removedPostings)
        WritePage(json, page);
    json.Close(']');
    json.Key("skipped").Open('{').Field("duplicates", r.skippedDuplicates).Field("known", r.skippedKnown).Close('}');
    if (r.bookCounts) // only with a posting book, so that a report without one reads as before
        json.Key("book")
            .Open('{')
            .Field("new", r.bookCounts->newPostings)
            .Field("listedAgain", r.bookCounts->listedAgain)
            .Field("ended", r.bookCounts->ended)
            .Close('}');
    WriteSearches(json, r.tally);
    WriteColumns(json, r.tally);
    WriteUnconvertible(json, r.tally);
    WriteWarnings(json, report.warnings);
    // Always written: it is 0 when no plain search stopped at its first page.
    json.Field("firstPageOnly", report.firstPageOnly);
    if (!r.earlierParts.empty()) { // a resumed run: when each later part began
        json.Key("resumed").Open('[');
        for (const auto t : ResumedAt(r))
            json.String(LocalTimeText(t));
        json.Close(']');
    }
    if (report.firstPageOnly > 0)
        json.Field("hint", FirstPageOnlyHint(report.firstPageOnly, kCompleteModeCaption));
    // Charts come last and, unlike in the HTML page, are written even when the run made no
    // searches.
    WriteCharts(json, r);
    json.Close('}');
    return json.Take();
}

} // namespace tovaro
