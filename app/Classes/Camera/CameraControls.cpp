/*
 * Connects the camera screen's drawn controls to the shared drawing code: a redraw passes the
 * control's whole bounds to its CameraStyleKitClass function and ignores the rectangle that needs
 * repainting. The launch button also keeps a pressed flag, which its touch methods set before they
 * ask for a redraw.
 */
#include "Classes/Camera/CameraControls.hpp"

#include "Classes/Camera/CameraStyleKitClass.hpp"

namespace norvalix {

void CameraShutterButton::draw(platform::Canvas& canvas, const platform::Rect&) const {
    CameraStyleKitClass::drawCameraShutterWithFrame(canvas, bounds());
}
void CameraFlashButton::draw(platform::Canvas& canvas, const platform::Rect&) const {
    CameraStyleKitClass::drawCameraFlashWithFrame(canvas, bounds());
}
void CameraToggleButton::draw(platform::Canvas& canvas, const platform::Rect&) const {
    CameraStyleKitClass::drawCameraToggleWithFrame(canvas, bounds());
}
void CameraDismissButton::draw(platform::Canvas& canvas, const platform::Rect&) const {
    CameraStyleKitClass::drawCameraDismissWithFrame(canvas, bounds());
}
void CameraFocalReticule::draw(platform::Canvas& canvas, const platform::Rect&) const {
    CameraStyleKitClass::drawCameraFocusWithFrame(canvas, bounds());
}

void LaunchCameraButton::touchesBegan() {
    // The flag changes before setNeedsDisplay(), because draw() reads it to choose the look.
    isPressed_ = true;
    setNeedsDisplay();
    setHighlighted(true);
    sendActionsForControlEvents(platform::ControlEvents::touchDown);
}

void LaunchCameraButton::touchesEnded(bool inside) {
    isPressed_ = false;
    setNeedsDisplay();
    setHighlighted(false);
    // A finger that slid off reports touchUpOutside, so a target registered for touchUpInside is
    // not called.
    sendActionsForControlEvents(inside ? platform::ControlEvents::touchUpInside
                                       : platform::ControlEvents::touchUpOutside);
}

void LaunchCameraButton::draw(platform::Canvas& canvas, const platform::Rect&) const {
    CameraStyleKitClass::drawLaunchCameraWithFrame(canvas, bounds(), isPressed_);
}

}  // namespace norvalix
