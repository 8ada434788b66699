#pragma once
// The record of one job posting: 29 Shift-JIS text fields, one per CSV column, in column order.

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

struct JobRecord {
    std::array<std::string, kJobColumnCount> fields;

    std::string& operator[](Col c) { return fields[static_cast<std::size_t>(c)]; }
    const std::string& operator[](Col c) const { return fields[static_cast<std::size_t>(c)]; }
    void Clear()
    {
        for (auto& f : fields)
            f.clear();
    }
    bool operator==(const JobRecord&) const = default;
};

// The column's header text.
const SjisText& JobColumnHeader(Col c);

} // namespace tovaro
