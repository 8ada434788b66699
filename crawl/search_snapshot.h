#pragma once
// The search conditions of a run, taken from the window's controls (or the command line) when the
// run starts. Texts are Shift-JIS.

#include <array>
#include <string>
#include <vector>

namespace tovaro {

struct SearchSnapshot {
    struct Place {
        int index = 0;    // position in the place list
        std::string text; // the list entry's text
    };
    struct Category {
        int node = 0;           // flat number of the tree node
        std::string text;       // the node's text
        int level = 0;          // 0 = category, 1 = sub-category
        std::string parentText; // level 1 only
        std::string code;       // the node's address code (JobAlpha)
    };

    std::vector<Place> Places; // checked places, in list order
    int Prefecture = 0;        // 0 = places are prefectures; 1..47 = cities of that prefecture
    std::string PrefectureText;
    std::vector<Category> Categories; // in CategorySelection order
    std::array<bool, 7> EmploymentTypes{};
    std::string FreeWord;
    int SortOrder = 0; // 0..5
};

} // namespace tovaro
