#pragma once
// A drawing surface on cairo, in points with y pointing down, that ends in an Image: what views,
// controls and the camera's artwork draw into, and what pictures of the screens are made with.
//
//   auto canvas = platform::Canvas::begin({100, 44}, platform::Canvas::Opacity::transparent, 2);
//   canvas->setFillColor(*platform::Color::fromHex("#DE2745"));
//   canvas->fillPath(platform::Path::roundedRect({0, 0, 100, 44}, 8));
//   platform::Image picture = canvas->makeImage();   // 200 x 88 pixels at scale 2
//
// State (colours, line settings, alpha, transform, clip, interpolation) is kept until changed;
// save() and restore() keep and bring back all of it. The alpha multiplies everything drawn.
//
// Thread: any, one thread at a time per canvas. Ownership: movable, not copyable.
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/TextLayout.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace platform {

// How an image is placed into a rectangle.
enum class ImageContentMode {
    scaleToFill,  // stretched to the rectangle
    aspectFit,    // as large as fits whole, centred; the rest of the rectangle is left as it was
    aspectFill,   // as small as covers the rectangle, centred; the overflow is cut off
    center,       // at its own size, centred
};

// Where an image of `imageSize` goes for `mode` in `bounds` (may reach outside for aspectFill
// and center).
Rect imageRect(ImageContentMode mode, Size imageSize, const Rect& bounds);

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

class Canvas {
public:
    enum class Opacity {
        transparent,  // starts clear
        opaque,       // starts black; every pixel of the image is opaque
    };

    // A canvas of `size` points at `scale` pixels a point. Nothing when the size is empty, the
    // scale is not positive or the pixels would exceed Image::kMaxDimension.
    static std::optional<Canvas> begin(Size size, Opacity opacity = Opacity::transparent, double scale = 1);

    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    ~Canvas();

    Size size() const { return size_; }
    double scale() const { return scale_; }
    bool isOpaque() const { return opacity_ == Opacity::opaque; }

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // 0..1; multiplies the alpha of everything drawn after it.
    void setAlpha(double alpha);
    void setInterpolationQuality(InterpolationQuality quality);

    void save();
    // Does nothing without a matching save().
    void restore();

    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    // Turns the axes by `radians`; positive is clockwise on the screen.
    void rotate(double radians);
    void concat(const AffineTransform& transform);
    AffineTransform currentTransform() const;

    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    // Makes the pixels of `rect` clear (black on an opaque canvas).
    void clearRect(const Rect& rect);
    void fillPath(const Path& path, FillRule rule = FillRule::nonZero);
    void strokePath(const Path& path);
    // Narrows the clip to the rectangle or path; restore() widens it again.
    void clip(const Rect& rect);
    void clip(const Path& path, FillRule rule = FillRule::nonZero);
    // The same as clip(Path::roundedRect(rect, radius)), pixel for pixel, but cheaper for text:
    // a text clear of the corners (and of the edges) is drawn as under no clip of curves, which
    // cairo lays down without a mask; what reaches into a corner is cut by the curve.
    void clipRoundedRect(const Rect& rect, double radius);

    // Draws the image as displayed (its orientation applied) into `rect` placed by `mode`, cut to
    // `rect`.
    void drawImage(const Image& image, const Rect& rect, ImageContentMode mode = ImageContentMode::scaleToFill);
    // Draws the image at its size in points with its top left at `origin`.
    void drawImage(const Image& image, Point origin);

    // Draws the layout with the top left of its box at `origin` (lines are placed inside
    // options().width when that is set).
    void drawText(const TextLayout& layout, Point origin, const Color& color);
    // Lays `text` out to the width of `rect` and draws it from the rectangle's top, cut to it.
    void drawText(std::string_view text, const Rect& rect, const Font& font, const Color& color,
                  TextLayoutOptions options = {});

    // Everything drawn until the matching end is composed on its own, then laid down with
    // `alpha` (a group opacity).
    void beginTransparencyLayer(double alpha);
    void endTransparencyLayer();

    // The picture so far: pixelExtent(size, scale) pixels at `scale`, orientation up.
    Image makeImage() const;

private:
    struct State;
    Canvas(Size size, Opacity opacity, double scale, int pixelWidth, int pixelHeight);

    Size size_;
    Opacity opacity_;
    double scale_;
    std::unique_ptr<State> state_;
};

}  // namespace platform
