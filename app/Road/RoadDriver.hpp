#pragma once
// Walks the road: for each step in order it runs the step's action on the main queue, pumps the
// main queue until the step's screen has settled (or its time runs out: the step fails), then
// saves a picture of the window as <folder>/<name>.png. A picture of one colour, or the same as
// the step before's, fails the step unless the step expects it. A failed step still gets its
// picture (of what was on screen) and the road goes on; the result names every step that failed.
//
// The driver does not know the window: `pump` runs the main loop until a condition holds or a
// time passes (the desktop's loop in the app, the main queue alone in tests) and
// `savePicture` writes the window's picture to a file (after waiting for the window to be
// drawn). A step whose name is not a plain file name, or repeats an earlier one, fails without
// running.
//
// Thread: main thread only.
//
//   auto result = norvalix::runRoad(norvalix::roadSteps(), context, folder, hooks);
//   return result.failedSteps.empty() ? 0 : 1;
#include "Road/Road.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace norvalix {

struct RoadHooks {
    // Runs the main loop until `condition` holds or `timeout` passes; whether it held.
    std::function<bool(const std::function<bool()>& condition, std::chrono::milliseconds timeout)> pump;
    // Writes the window's picture to the file as a PNG; whether it was written.
    std::function<bool(const std::filesystem::path& file)> savePicture;
    // How long a step may take to settle: room for a sanitized build on a small, busy machine.
    std::chrono::milliseconds stepTimeout = std::chrono::seconds(45);
};

struct RoadResult {
    std::vector<std::filesystem::path> pictures;
    std::vector<std::string> failedSteps;
};

// Whether `name` can name a picture inside the road's folder: [A-Za-z0-9._-]+, not starting
// with '.'.
bool isRoadStepName(const std::string& name);

// Runs `steps` in the given order. Each failure is one line on `errors`:
// "road: step <name> failed: <why>".
RoadResult runRoad(const std::vector<RoadStep>& steps, RoadContext& context, const std::filesystem::path& folder,
                   const RoadHooks& hooks, std::ostream& errors);

}  // namespace norvalix
