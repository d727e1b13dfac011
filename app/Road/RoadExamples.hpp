#pragma once
// What the road's steps share of the problems they solve: the English texts of the examples
// file's examples, the problem a person types on the input tab, the store's record of a saved
// problem, and the solution of the first example asked for through the split screen.
//
// Thread: main queue only.
#include "Road/Road.hpp"

#include "platform/foundation/Value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class AppDelegate;

// What the input steps type with the keypad, solve and save; the notebook steps find it there.
inline constexpr const char* roadTypedProblem = "2x+3=7";

// The English texts of the examples that have one, in the file's order: the first `count`.
std::vector<std::string> roadExamples(AppDelegate& delegate, std::size_t count);
// The first of them; nothing when the file has none.
std::optional<std::string> firstRoadExample(AppDelegate& delegate);
// From the main screen's input tab, the solution of the first example (an example's solution,
// its steps shown), asked for through the split screen as an example's Go does.
void openFirstExampleSolution(RoadContext& road);

// The store's record of the saved problem, and how many notes the store holds.
std::optional<platform::Value::Dictionary> storedRoadNote(AppDelegate& delegate, const std::string& problem);
std::int64_t storedRoadNoteCount(AppDelegate& delegate);

}  // namespace norvalix
