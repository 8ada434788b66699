#pragma once
// The record of one job posting: 29 text fields, one per CSV column, in column order. The crawler's
// records hold Shift-JIS (JobRecord); a row of UTF-8 texts (the sample site's expected values) has the
// same shape but another type, so that neither can stand for the other.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/sjis_text.h"

namespace tovaro {

enum class Col : std::size_t {
    JobNo,                 // 仕事No.
    Area,                  // 指定エリア
    Category,              // 指定職種
    ApplyTo,               // 応募先
    JobContent,            // 求人内容
    EmploymentTerms,       // 雇用条件等
    JobType,               // 職種
    Salary,                // 給与
    WorkHours,             // 勤務時間
    WorkPlace,             // 勤務地
    WorkConditions,        // 勤務条件
    Features,              // 求人の特徴
    AgeGroup,              // 多い年齢層
    GenderRatio,           // 男女の割合
    WorkStyle,             // 仕事の仕方
    Atmosphere,            // 職場の様子
    ApplyParameter,        // 応募パロメーター
    DedicatedPhone,        // 専用電話番号
    CompanyName,           // 会社名（店舗名）
    CompanyBusiness,       // 会社事業内容
    CompanyRepresentative, // 会社代表者
    CompanyAddress,        // 会社住所
    CompanyPhone,          // 会社電話番号
    CompanyFax,            // 会社FAX番号
    CompanyUrl,            // 会社ホームページURL
    ApplyContact,          // 応募担当者
    PostedFrom,            // 掲載開始日
    PostedUntil,           // 掲載終了予定日
    PageUrl,               // 掲載ページURL
};

constexpr std::size_t kJobColumnCount = 29;

template <class Text>
struct ColumnRow {
    std::array<Text, kJobColumnCount> fields;

    Text& operator[](Col c) { return fields[static_cast<std::size_t>(c)]; }
    const Text& operator[](Col c) const { return fields[static_cast<std::size_t>(c)]; }
    void Clear()
    {
        for (auto& f : fields)
            f.clear();
    }
    bool operator==(const ColumnRow&) const = default;
};

using JobRecord = ColumnRow<SjisText>;
using Utf8Row = ColumnRow<std::string>;

// The column's header text.
const SjisText& JobColumnHeader(Col c);

// A field as the CSV file and the workbook show it: the page data's escapes undone, trimmed
// (UnescapeJsonText).
SjisText WrittenValue(const SjisText& field);

} // namespace tovaro
