#pragma once
// Small additions to the UI kit's buttons, images, fonts and views that the screens share: a
// button background colour per control state, images made from a colour, padded with insets or
// tinted as a template,
// bold and italic variants of a font, and the layer's corner radius, border width and border
// colour as properties that nib builders set, and a child controller embedded in an area of its
// parent. None keeps state.
//
// Thread: main queue only for the button and view helpers; the image and font helpers work on
// values and may run on any thread.
//
//   norvalix::setBackgroundColor(*saveButton, norvalix::colorFrom("#DE2745"), platform::ControlState::normal);
//   label->setFont(norvalix::bold(platform::Font::preferredFont(platform::TextStyle::title2)));
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

namespace norvalix {

// Makes a 1 x 1 image of `color` (transparent canvas, scale 1) the button's background image for
// `state`; the button stretches it over its whole area. Nothing changes when no image can be drawn.
void setBackgroundColor(platform::Button& button, const platform::Color& color, platform::ControlState state);

// An image of `size` points (scale 1) filled entirely with `color`. Nothing for an empty or
// negative size, or one too large to draw.
std::optional<platform::Image> imageFrom(const platform::Color& color, platform::Size size);

// `image` drawn with its top left at (left, top) on a transparent canvas of (width + left + right)
// by (height + top + bottom) points at the image's own scale. Nothing when that canvas cannot be
// made (an empty or too large size).
std::optional<platform::Image> imageWithInsets(const platform::Image& image, platform::EdgeInsets insets);

// `image` drawn in `tint` wherever it has ink, with its own coverage: what a template image shows
// under a tint colour. `image` itself when the tinted one cannot be made.
platform::Image templateImage(const platform::Image& image, const platform::Color& tint);

// The font of the same family and size with exactly the union of `traits` (none given: the plain
// face); `font` itself when the family has no such face.
platform::Font withTraits(const platform::Font& font, std::span<const platform::FontTraits> traits);
platform::Font withTraits(const platform::Font& font, std::initializer_list<platform::FontTraits> traits);
platform::Font bold(const platform::Font& font);
platform::Font italic(const platform::Font& font);
platform::Font boldItalic(const platform::Font& font);

// The view's layer: the corner radius (writing it also clips to the bounds exactly when the new
// radius is above 0), the border width and the border colour (none when the layer has none;
// writing none clears it).
double cornerRadius(const platform::View& view);
void setCornerRadius(platform::View& view, double radius);
double borderWidth(const platform::View& view);
void setBorderWidth(platform::View& view, double width);
std::optional<platform::Color> borderColor(const platform::View& view);
void setBorderColor(platform::View& view, std::optional<platform::Color> color);

// Makes `child` a child of `parent` with its view filling `area` and following its size; with no
// area the child's view is left unplaced. Tells the child it moved to `parent` either way.
void embedChildViewController(platform::ViewController& parent, const std::shared_ptr<platform::ViewController>& child,
                              platform::View* area);

}  // namespace norvalix
