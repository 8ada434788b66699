#pragma once
// The search conditions of a run, taken from the window's controls (or the command line) when the
// run starts.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis_text.h"

namespace tovaro {

// The employment types and the sort orders, in the order the window lists them (UTF-8).
// clang-format off
inline constexpr std::array<std::string_view, 7> kEmploymentTypeNames = {
    "バイト／パート", "正社員", "契約社員", "派遣", "無期雇用派遣", "紹介予定派遣", "業務委託"};
inline constexpr std::array<std::string_view, 6> kSortOrderNames = {
    "オススメ順", "新着順", "時給順", "日給順", "月給順", "年俸順"};
// clang-format on

struct SearchSnapshot {
    struct Place {
        int index = 0; // position in the place list
        SjisText text; // the list entry's text
    };
    struct Category {
        int node = 0;        // flat number of the tree node
        SjisText text;       // the node's text
        int level = 0;       // 0 = category, 1 = sub-category
        SjisText parentText; // level 1 only
        std::string code;    // the node's address code (jobAlpha)
    };

    std::vector<Place> places; // checked places, in list order
    int prefecture = 0;        // 0 = places are prefectures; 1..47 = cities of that prefecture
    SjisText prefectureText;
    std::vector<Category> categories; // in CategorySelection order
    std::array<bool, 7> employmentTypes{};
    SjisText freeWord;
    int sortOrder = 0; // 0..5
};

} // namespace tovaro
