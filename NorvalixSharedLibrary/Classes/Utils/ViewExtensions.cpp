/*
 * Drawing, font, layer and child-controller helpers for the screens. The image functions either
 * draw on a transparent canvas or rebuild the pixels one by one, and the font variants all end in
 * one function that merges the traits. Layer properties are read from the view's layer but written
 * through the view's own setters.
 */
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/graphics/Canvas.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace norvalix {

void setBackgroundColor(platform::Button& button, const platform::Color& color, platform::ControlState state) {
    auto image = imageFrom(color, platform::Size{1, 1});
    if (!image) return;
    button.setBackgroundImage(std::make_shared<const platform::Image>(std::move(*image)), state);
}

std::optional<platform::Image> imageFrom(const platform::Color& color, platform::Size size) {
    // At scale 1 one point is one pixel, so the pixel size does not depend on the screen.
    auto canvas = platform::Canvas::begin(size, platform::Canvas::Opacity::transparent, 1);
    if (!canvas) return std::nullopt;
    canvas->setFillColor(color);
    canvas->fillRect(platform::Rect{0, 0, size.width, size.height});
    return canvas->makeImage();
}

platform::Image templateImage(const platform::Image& image, const platform::Color& tint) {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(image.argb().size());
    for (std::uint32_t argb : image.argb()) {
        // The top byte of each pixel is its alpha, and it is all that is used of the source: the
        // original colours have no effect on the result.
        const double alpha = static_cast<double>(argb >> 24) / 255.0;
        // The two alphas multiply: a pixel with alpha byte 128 (about 0.5) under a tint of alpha
        // 0.5 comes out at about 0.25. The colour is then premultiplied, as the pixel buffer holds
        // it.
        pixels.push_back(platform::premultipliedARGB(tint.withAlpha(tint.alpha * alpha)));
    }
    // Scale and orientation are carried over so that the tinted image has the same size in points
    // and the same way up as the source.
    auto tinted = platform::Image::fromPixels(image.pixelWidth(), image.pixelHeight(), std::move(pixels), image.scale(),
                                              image.orientation());
    return tinted ? *tinted : image;
}

std::optional<platform::Image> imageWithInsets(const platform::Image& image, platform::EdgeInsets insets) {
    const platform::Size size = image.size();
    // A 20 x 10 image with insets of 4 left and right and 2 top and bottom gives a 28 x 14 canvas,
    // with the image drawn at (4, 2).
    const platform::Size padded{size.width + insets.left + insets.right, size.height + insets.top + insets.bottom};
    auto canvas = platform::Canvas::begin(padded, platform::Canvas::Opacity::transparent, image.scale());
    if (!canvas) return std::nullopt;
    canvas->drawImage(image, platform::Point{insets.left, insets.top});
    return canvas->makeImage();
}

platform::Font withTraits(const platform::Font& font, std::span<const platform::FontTraits> traits) {
    // Starts from no traits, so those the given font already has are not added to the union; bold
    // of an italic font asks for bold alone.
    platform::FontTraits combined = platform::FontTraits::none;
    for (platform::FontTraits trait : traits) combined = combined | trait;
    return font.withTraits(combined);
}

platform::Font withTraits(const platform::Font& font, std::initializer_list<platform::FontTraits> traits) {
    return withTraits(font, std::span<const platform::FontTraits>(traits.begin(), traits.size()));
}

platform::Font bold(const platform::Font& font) { return withTraits(font, {platform::FontTraits::bold}); }

platform::Font italic(const platform::Font& font) { return withTraits(font, {platform::FontTraits::italic}); }

platform::Font boldItalic(const platform::Font& font) {
    return withTraits(font, {platform::FontTraits::bold, platform::FontTraits::italic});
}

double cornerRadius(const platform::View& view) { return view.layer().cornerRadius(); }

void setCornerRadius(platform::View& view, double radius) { view.setCornerRadius(radius); }

double borderWidth(const platform::View& view) { return view.layer().borderWidth(); }

void setBorderWidth(platform::View& view, double width) { view.setBorderWidth(width); }

std::optional<platform::Color> borderColor(const platform::View& view) { return view.layer().borderColor(); }

void setBorderColor(platform::View& view, std::optional<platform::Color> color) { view.setBorderColor(color); }

void embedChildViewController(platform::ViewController& parent, const std::shared_ptr<platform::ViewController>& child,
                              platform::View* area) {
    // The order matters: the child joins the parent first, its view is placed next, and only then
    // is it told that the move is complete.
    parent.addChildViewController(child);
    if (area) {
        auto childView = child->viewShared();
        // Bounds, not frame: the child's frame is measured in the area's own coordinates. The
        // flexible mask then keeps it filling the area when that is resized.
        childView->setFrame(area->bounds());
        childView->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                       platform::AutoresizingMask::flexibleHeight);
        area->addSubview(childView);
    }
    child->didMoveToParentViewController(&parent);
}

}  // namespace norvalix
