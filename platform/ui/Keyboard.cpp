/*
 * Keeps one keyboard frame for the whole process and announces its moves through the default
 * notification center. Showing or hiding works out the start and end frames, updates the stored
 * frame, then posts the will and did notifications back to back, with no wait for the duration
 * between them.
 */
#include "platform/ui/Keyboard.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/UIThread.hpp"

namespace platform {
namespace {
std::optional<Rect>& shownFrame() {
    static std::optional<Rect> frame;
    return frame;
}

Rect offScreen(Rect frame) {
    Rect screen = Screen::main().bounds();
    return {frame.origin.x, screen.maxY(), frame.size.width, frame.size.height};
}

void post(const char* name, Rect begin, Rect end, double duration) {
    nlohmann::json info = {{Keyboard::frameBeginUserInfoKey, Keyboard::rectToJson(begin)},
                           {Keyboard::frameEndUserInfoKey, Keyboard::rectToJson(end)},
                           {Keyboard::animationDurationUserInfoKey, duration}};
    NotificationCenter::defaultCenter().post(name, {}, std::move(info));
}
}  // namespace

void Keyboard::show(Rect frame, double duration) {
    requireMainThread("Keyboard::show");
    // A keyboard already up starts from its present frame, so a second call reports a resize
    // rather than a slide from below.
    Rect begin = shownFrame().value_or(offScreen(frame));
    // Stored before posting, so an observer that asks `isVisible` or `frame` gets the new state.
    shownFrame() = frame;
    post(willShowNotification, begin, frame, duration);
    post(didShowNotification, begin, frame, duration);
}

void Keyboard::show(double height, double duration) {
    Rect screen = Screen::main().bounds();
    show(Rect{0, screen.maxY() - height, screen.width(), height}, duration);
}

void Keyboard::hide(double duration) {
    requireMainThread("Keyboard::hide");
    if (!shownFrame()) return;
    Rect begin = *shownFrame();
    shownFrame().reset();
    // Same size, moved to the screen's bottom edge: y 451 on a screen 667 high ends at y 667.
    Rect end = offScreen(begin);
    post(willHideNotification, begin, end, duration);
    post(didHideNotification, begin, end, duration);
}

bool Keyboard::isVisible() { return shownFrame().has_value(); }

std::optional<Rect> Keyboard::frame() { return shownFrame(); }

nlohmann::json Keyboard::rectToJson(Rect rect) {
    return {{"x", rect.origin.x}, {"y", rect.origin.y}, {"width", rect.size.width}, {"height", rect.size.height}};
}

std::optional<Rect> Keyboard::frameFromUserInfo(const nlohmann::json& userInfo, const char* key) {
    if (!userInfo.is_object() || !userInfo.contains(key)) return std::nullopt;
    const auto& r = userInfo[key];
    // A value that is not an object contains none of these keys, so it also yields nullopt.
    for (const char* part : {"x", "y", "width", "height"}) {
        if (!r.contains(part) || !r[part].is_number()) return std::nullopt;
    }
    return Rect{r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(), r["height"].get<double>()};
}

void Keyboard::resetForTesting() { shownFrame().reset(); }

}  // namespace platform
