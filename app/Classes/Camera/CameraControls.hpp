#pragma once
// The drawn camera controls: each view draws itself with its CameraStyleKitClass drawing in its
// bounds. The launch-camera button also shows its pressed look while a touch is down.
//
// Thread: main queue only.
//
//   auto shutter = std::make_shared<norvalix::CameraShutterButton>(platform::Rect{0, 0, 80, 80});
//   shutter->addTarget(view, "inputManager:", platform::ControlEvents::touchUpInside);
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"

namespace norvalix {

class CameraShutterButton : public platform::Button {
public:
    using platform::Button::Button;
    void draw(platform::Canvas& canvas, const platform::Rect& rect) const override;
};

class CameraFlashButton : public platform::Button {
public:
    using platform::Button::Button;
    void draw(platform::Canvas& canvas, const platform::Rect& rect) const override;
};

class CameraToggleButton : public platform::Button {
public:
    using platform::Button::Button;
    void draw(platform::Canvas& canvas, const platform::Rect& rect) const override;
};

class CameraDismissButton : public platform::Button {
public:
    using platform::Button::Button;
    void draw(platform::Canvas& canvas, const platform::Rect& rect) const override;
};

class CameraFocalReticule : public platform::View {
public:
    using platform::View::View;
    void draw(platform::Canvas& canvas, const platform::Rect& rect) const override;
};

class LaunchCameraButton : public platform::Button {
public:
    using platform::Button::Button;
    bool isPressed() const { return isPressed_; }
    // A finger comes down on the button: the pressed look, then the button's own handling.
    void touchesBegan();
    // The finger lifts, inside the button or not: back to the normal look, then the button's
    // own handling (touch-up-inside or touch-up-outside).
    void touchesEnded(bool inside);
    void draw(platform::Canvas& canvas, const platform::Rect& rect) const override;

private:
    bool isPressed_ = false;
};

}  // namespace norvalix
