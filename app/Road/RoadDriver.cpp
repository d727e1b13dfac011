#include "Road/RoadDriver.hpp"

#include "platform/dispatch/Dispatch.hpp"

#include <memory>
#include <set>

namespace norvalix {

bool isRoadStepName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

RoadResult runRoad(const std::vector<RoadStep>& steps, RoadContext& context, const std::filesystem::path& folder,
                   const RoadHooks& hooks, std::ostream& errors) {
    RoadResult result;
    std::set<std::string> names;
    auto fail = [&](const std::string& name, const std::string& why) {
        errors << "road: step " << name << " failed: " << why << "\n";
        result.failedSteps.push_back(name);
    };
    for (const RoadStep& step : steps) {
        if (!isRoadStepName(step.name)) {
            fail("\"" + step.name + "\"", "the name is not a plain file name");
            continue;
        }
        if (!names.insert(step.name).second) {
            fail(step.name, "an earlier step has the same name");
            continue;
        }
        bool ok = true;
        if (step.act) {
            // The action runs as main-queue work, like a person's input.
            auto acted = std::make_shared<bool>(false);
            platform::DispatchQueue::main().async([&context, act = step.act, acted] {
                act(context);
                *acted = true;
            });
            if (!hooks.pump([acted] { return *acted; }, hooks.stepTimeout)) {
                fail(step.name, "its action did not run");
                ok = false;
            }
        }
        if (ok && step.settled && !hooks.pump([&] { return step.settled(context); }, hooks.stepTimeout)) {
            fail(step.name, "the screen did not settle within " + std::to_string(hooks.stepTimeout.count()) + " ms");
        }
        const std::filesystem::path picture = folder / (step.name + ".png");
        if (hooks.savePicture(picture)) {
            result.pictures.push_back(picture);
        } else if (result.failedSteps.empty() || result.failedSteps.back() != step.name) {
            fail(step.name, "its picture could not be written");
        }
    }
    return result;
}

}  // namespace norvalix
