/*
 * Supplies each column's header text and turns a stored field into the text written out. The
 * headers are converted from UTF-8 to Shift-JIS once, on the first call, and indexed by the
 * column's enum value.
 */
#include "extract/job_record.h"

#include "common/text_helpers.h"

namespace tovaro {

namespace {

// clang-format off
constexpr std::array<std::string_view, kJobColumnCount> kHeadersUtf8 = {
    "仕事No.",      "指定エリア",     "指定職種",         "応募先",       "求人内容",
    "雇用条件等",   "職種",           "給与",             "勤務時間",     "勤務地",
    "勤務条件",     "求人の特徴",     "多い年齢層",       "男女の割合",   "仕事の仕方",
    "職場の様子",   "応募パロメーター", "専用電話番号",   "会社名（店舗名）", "会社事業内容",
    "会社代表者",   "会社住所",       "会社電話番号",     "会社FAX番号",  "会社ホームページURL",
    "応募担当者",   "掲載開始日",     "掲載終了予定日",   "掲載ページURL",
};
// clang-format on

} // namespace

const SjisText& JobColumnHeader(Col c)
{
    static const std::array<SjisText, kJobColumnCount> headers = [] {
        std::array<SjisText, kJobColumnCount> h;
        for (std::size_t i = 0; i < kJobColumnCount; ++i)
            h[i] = Utf8ToSjis(kHeadersUtf8[i]);
        return h;
    }();
    // The Col value is the index, since the header list follows the enum's order.
    return headers[static_cast<std::size_t>(c)];
}

SjisText WrittenValue(const SjisText& field)
{
    return SjisText(UnescapeJsonText(field.Bytes()));
}

} // namespace tovaro
