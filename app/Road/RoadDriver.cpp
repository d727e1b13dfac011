/*
 * Plays the steps one after another against the live app and judges them by the PNG files they
 * leave. An action is posted to the main queue, then the caller's pump turns that queue until the
 * action has run and the settled test holds. The picture is written through the caller's hook and
 * read back from disk, so the checks see the file itself; it is then kept for comparison with the
 * next step's.
 */
#include "Road/RoadDriver.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/graphics/Image.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace norvalix {

namespace {

// The pixels of the PNG file; nothing when it cannot be read.
std::optional<platform::Image> readPicture(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // A file that would not open ends here; one that opened goes to the decoder, even if it is
    // empty.
    if (!stream && !stream.eof()) return std::nullopt;
    return platform::Image::fromPNG(bytes);
}

bool isOneColour(const platform::Image& picture) {
    const auto& pixels = picture.argb();
    // An empty picture counts as one colour, and front() is not reached for it.
    return std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t pixel) { return pixel == pixels.front(); });
}

bool isSamePicture(const platform::Image& picture, const platform::Image& other) {
    return picture.pixelWidth() == other.pixelWidth() && picture.pixelHeight() == other.pixelHeight() &&
           picture.argb() == other.argb();
}

}  // namespace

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
    std::optional<platform::Image> previous;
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
        // Shared, because after a timeout the posted work may still run once this pass of the loop
        // is over; for the same reason it copies `act`.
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
        // Names are unique by now, so a match with the last failure is this step's own; it limits
        // a step to one failure line.
        const bool failedAlready = !result.failedSteps.empty() && result.failedSteps.back() == step.name;
        const std::filesystem::path picture = folder / (step.name + ".png");
        if (!hooks.savePicture(picture)) {
            if (!failedAlready) fail(step.name, "its picture could not be written");
            continue;
        }
        result.pictures.push_back(picture);
        std::optional<platform::Image> shown = readPicture(picture);
        // The checks run in this order and stop at the first that fails. Two equal blank pictures
        // in a row need both flags on the second step: with the blank one alone it still fails as
        // unchanged.
        if (!shown) {
            if (!failedAlready) fail(step.name, "its picture could not be read back");
        } else if (!failedAlready && !step.blankPictureExpected && isOneColour(*shown)) {
            fail(step.name, "its picture is of one colour: nothing was drawn");
        } else if (!failedAlready && !step.unchangedPictureExpected && previous && isSamePicture(*shown, *previous)) {
            fail(step.name, "its picture is the same as the step before's: nothing changed");
        }
        // Empty after a failed read, which spares the next step the sameness check.
        previous = std::move(shown);
    }
    return result;
}

}  // namespace norvalix
