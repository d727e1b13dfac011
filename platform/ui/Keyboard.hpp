#pragma once
// The on-screen keyboard as the app sees it: the will/did show and hide notifications, with the
// keyboard's frames at the start and the end of its move and the move's duration in their user
// info. Nothing raises them on its own: a test or the desktop window calls `show` and `hide`.
//
// Thread: main queue only.
//
//   platform::Keyboard::show(platform::Rect{0, 451, 375, 216});
//   auto end = platform::Keyboard::frameFromUserInfo(note.userInfo, platform::Keyboard::frameEndUserInfoKey);
#include "platform/graphics/Geometry.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace platform {

class Keyboard {
public:
    static constexpr const char* willShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* didShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* willHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* didHideNotification = "KeyboardDidHideNotification";
    static constexpr const char* frameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
    static constexpr const char* frameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
    static constexpr const char* animationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";

    // The keyboard slides in to `frame` (screen coordinates): will-show, then did-show.
    static void show(Rect frame, double duration = 0.25);
    // The keyboard of the main screen's width and `height`, at its bottom.
    static void show(double height = 216, double duration = 0.25);
    // The keyboard slides out below the screen: will-hide, then did-hide. Nothing when hidden.
    static void hide(double duration = 0.25);
    static bool isVisible();
    static std::optional<Rect> frame();

    static nlohmann::json rectToJson(Rect rect);
    static std::optional<Rect> frameFromUserInfo(const nlohmann::json& userInfo, const char* key);

    static void resetForTesting();
};

}  // namespace platform
