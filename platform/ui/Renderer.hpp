#pragma once
// Draws a view tree: what a person would see of a window or of one view, onto a canvas or into an
// image. Views keep every property the drawing needs; the renderer reads them and changes
// nothing. A web view draws its background only: its page is the engine's to draw (the desktop
// window composes the page's own picture over it).
//
// Thread: main queue only (it reads views).
//
//   auto picture = platform::snapshot(*window);      // at the screen's scale
//   platform::writePNG(*picture, "/tmp/screen.png");
#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/Image.hpp"

#include <optional>
#include <string>

namespace platform {

class View;

// Draws `view` and its visible subviews with the view's bounds at the canvas's current origin
// (the view's own frame and transform are not applied: the view is the root of the picture).
void renderView(const View& view, Canvas& canvas);

// A picture of `view` at `scale` (0: the main screen's scale), the size of its bounds. Nothing
// for a view of empty size.
std::optional<Image> snapshot(const View& view, double scale = 0);

// Writes the image as a PNG file; false when it cannot be written.
bool writePNG(const Image& image, const std::string& path);

}  // namespace platform
