#pragma once
// The drawn camera controls: one class-level drawing for each control, into the canvas the
// control's view is drawn on, within the frame it is given (the view's bounds). Colours,
// line widths, group opacities and proportions are the controls' look; the glyph paths are ours.
//
// Thread: main queue (views draw there); the drawings themselves touch nothing but the canvas.
//
//   void CameraShutterButton::draw(platform::Canvas& canvas, const platform::Rect&) const {
//       CameraStyleKitClass::drawCameraShutterWithFrame(canvas, bounds());
//   }
#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/Geometry.hpp"

#include <string>

namespace norvalix {

class CameraStyleKitClass {
public:
    static void drawCameraShutterWithFrame(platform::Canvas& canvas, const platform::Rect& frame);
    static void drawCameraFlashWithFrame(platform::Canvas& canvas, const platform::Rect& frame);
    static void drawCameraToggleWithFrame(platform::Canvas& canvas, const platform::Rect& frame);
    static void drawCameraDismissWithFrame(platform::Canvas& canvas, const platform::Rect& frame);
    static void drawCameraFocusWithFrame(platform::Canvas& canvas, const platform::Rect& frame);
    static void drawLaunchCameraWithFrame(platform::Canvas& canvas, const platform::Rect& frame, bool pressed);
    static void drawCameraTopBarWithFrame(platform::Canvas& canvas, const platform::Rect& frame);

    // The launch-camera label as drawn: the localised "LAUNCH_CAMERA", looked up at each drawing.
    static std::string launchCameraLabel();
};

}  // namespace norvalix
