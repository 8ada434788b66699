#pragma once
// The words more than one kind of page draws from.

#include <array>
#include <string_view>

namespace tovaro::sample_site {

struct Location {
    std::string_view prefecture, city, street;
};
inline constexpr std::array<Location, 6> kLocations{{
    {"東京都", "新宿区", "西新宿２−８−１"},
    {"大阪府", "大阪市北区", "梅田１−１−３"},
    {"愛知県", "名古屋市中村区", "名駅３−２８−１２"},
    {"福岡県", "福岡市博多区", "博多駅前２−１−１"},
    {"北海道", "札幌市中央区", "北五条西２−５"},
    {"宮城県", "仙台市青葉区", "中央１−３−１"},
}};

struct Company {
    std::string_view name; // after "（株）"; may hold the page data's escape of "&"
    std::string_view slug;
    std::string_view business;
    std::string_view tel; // the company's own number, which each of its postings may show
};
// The first four names hold no escape.
inline constexpr std::array<Company, 6> kCompanies{{
    {"サンプル商事", "sample-shoji", "①飲食店の経営\\\\r\\\\n②ケータリング事業", "03-3201-1101"},
    {"みなと食品", "minato-foods", "①食品の製造・販売\\\\r\\\\n②飲食店の経営", "03-3432-2202"},
    {"青葉ロジスティクス", "aoba-logi", "①物流センターの運営\\\\r\\\\n②倉庫管理", "03-5561-3303"},
    {"ひかり工業", "hikari-kogyo", "①自動車部品の製造", "03-6420-4404"},
    {"A\\u0026Bフーズ", "ab-foods", "①カフェの運営\\\\r\\\\n②洋菓子の製造", "03-3865-5505"},
    {"つばめサービス", "tsubame", "①介護サービス事業\\\\r\\\\n②福祉用具の貸与", "03-4577-6606"},
}};

inline constexpr std::array<std::string_view, 7> kJobTypes{"ホールスタッフ", "キッチンスタッフ", "倉庫内軽作業",
                                                           "介護職員",       "一般事務",         "販売スタッフ",
                                                           "配送ドライバー"};
inline constexpr std::array<std::string_view, 4> kTags{"未経験歓迎", "週2日〜OK", "高収入", "主婦（夫）活躍中"};

} // namespace tovaro::sample_site
