#pragma once
// What the road's steps take from the examples file: the English texts of its examples, and the
// solution of the first one opened from the start page.
//
// Thread: main queue only.
#include "Road/Road.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class AppDelegate;

// The English texts of the examples that have one, in the file's order: the first `count`.
std::vector<std::string> roadExamples(AppDelegate& delegate, std::size_t count);
// The first of them; nothing when the file has none.
std::optional<std::string> firstRoadExample(AppDelegate& delegate);
// From the start page, the solution screen of the first example (an example's solution, its steps
// shown) pushed onto the start page's navigation controller.
void openFirstExampleSolution(RoadContext& road);

}  // namespace norvalix
