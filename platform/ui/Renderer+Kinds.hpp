#pragma once
// Inside the kit only (the renderer, and the text field for its line of text): how the kit's
// own kinds of view draw their content (labels, images, buttons, fields, cells, controls and
// bars), and the shapes they share. A kind draws in its view's coordinates, after the background
// and before the subviews; a few kinds draw again after their subviews (a table's separators).
//
// Thread: main queue only (they read views).
#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::rendering {

// The content of the kit's kinds under the subviews.
void drawKindContent(const View& view, Canvas& canvas);
// What a kind draws over its subviews.
void drawKindOverlay(const View& view, Canvas& canvas);

// Where a navigation bar's own drawing lies, in the bar's coordinates (mirrored in a
// right-to-left bar): the slot of each button item that the bar draws itself (items with custom
// views are its subviews), the back button while it shows, and the title. The drawing and the
// window's taps read the same layout.
struct NavigationBarLayout {
    struct ItemSlot {
        BarButtonItem* item;
        Rect frame;
    };
    struct BackButton {
        Point chevron;
        std::string title;
        Font font = Font::systemFont(17);
        Rect titleFrame;
        // Where a tap takes it: the chevron, its title and the margin before them.
        Rect frame;
    };
    std::vector<ItemSlot> items;
    std::optional<BackButton> back;
    std::optional<Rect> titleFrame;
    Font titleFont = Font::boldSystemFont(17);
    bool rightToLeft = false;
};
NavigationBarLayout navigationBarLayout(const NavigationBar& bar);

// Draws `view` (not its frame: its bounds' top left at the canvas's origin) as a subview would be
// drawn; bars use it for the custom views of their items.
void drawDetached(const View& view, Canvas& canvas, Point origin);

// One pixel of `color`'s red, green and blue at `alpha` (0...1; the colour's own alpha is not
// applied), premultiplied ARGB as images keep their pixels: tinted images and shadows.
inline std::uint32_t premultipliedPixel(const Color& color, double alpha) {
    auto channel = [alpha](double c) { return std::uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * alpha * 255)); };
    return (std::uint32_t(std::lround(alpha * 255)) << 24) | (channel(color.red) << 16) | (channel(color.green) << 8) |
           channel(color.blue);
}

// One line of text in `rect`, centred top to bottom, cut with "…" at the rectangle's width; the
// bars, the controls and the text field's own text and placeholder are drawn with it.
void drawLine(Canvas& canvas, const std::string& text, const Font& font, const Color& color, const Rect& rect,
              TextAlignment alignment = TextAlignment::left);

}  // namespace platform::rendering
