#include "platform/ui/Renderer.hpp"

#include "platform/foundation/Files.hpp"

#include "platform/ui/ImageView.hpp"
#include "platform/ui/Renderer+Kinds.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace platform {
namespace {

// The layer's shape: its bounds with the corner radius.
Path shapeOf(const View& view) {
    Rect b = view.bounds();
    double radius = view.layer().cornerRadius();
    if (radius > 0 && std::isfinite(radius)) return Path::roundedRect(b, radius);
    return Path::rect(b);
}

// Clips to the layer's shape; a rounded one costs only what reaches into its corners.
void clipToShape(const View& view, Canvas& canvas) {
    double radius = view.layer().cornerRadius();
    if (radius > 0 && std::isfinite(radius)) {
        canvas.clipRoundedRect(view.bounds(), radius);
    } else {
        canvas.clip(Path::rect(view.bounds()));
    }
}

std::optional<Color> backgroundOf(const View& view) {
    if (auto color = view.backgroundColor()) return color;
    return view.layer().backgroundColor();
}

// The border lies inside the edge, as the platform draws it, over the content and the subviews.
void drawBorder(const View& view, Canvas& canvas) {
    double width = view.layer().borderWidth();
    if (!(width > 0) || !std::isfinite(width)) return;
    // A layer without a border colour of its own draws its border in the platform's default black.
    Color color = view.layer().borderColor().value_or(Color::black());
    if (color.isClear()) return;
    Rect b = view.bounds();
    width = std::min({width, b.width() / 2, b.height() / 2});
    if (!(width > 0)) return;
    Rect inner = b.insetBy(width / 2, width / 2);
    double radius = std::max(0.0, view.layer().cornerRadius() - width / 2);
    canvas.setStrokeColor(color);
    canvas.setLineWidth(width);
    canvas.strokePath(radius > 0 ? Path::roundedRect(inner, radius) : Path::rect(inner));
}

void drawSubtree(const View& view, Canvas& canvas);

// Whether nothing of `sub` can reach into `visible` (its superview's clipped bounds): its frame is
// outside, and neither its subviews, its shadow nor an image's overflow can come back in.
bool cannotShowIn(const View& sub, const Rect& visible) {
    if (sub.frame().intersects(visible)) return false;
    if (sub.clipsToBounds()) return true;
    return sub.subviews().empty() && !(sub.layer().shadowOpacity() > 0) && !dynamic_cast<const ImageView*>(&sub);
}

// The view in its own coordinates: background, content, subviews, border, under its clip.
void drawBody(const View& view, Canvas& canvas) {
    Rect b = view.bounds();
    if (auto color = backgroundOf(view); color && !color->isClear()) {
        canvas.setFillColor(*color);
        canvas.fillPath(shapeOf(view));
    }
    bool clips = view.layer().masksToBounds();
    if (clips) {
        canvas.save();
        clipToShape(view, canvas);
    }
    rendering::drawKindContent(view, canvas);
    view.draw(canvas, b);
    for (const auto& sub : view.subviews()) {
        if (clips && cannotShowIn(*sub, b)) continue;
        drawSubtree(*sub, canvas);
    }
    rendering::drawKindOverlay(view, canvas);
    ToastCenter::shared().drawToasts(view, canvas);
    if (clips) canvas.restore();
    drawBorder(view, canvas);
}

// A group opacity is needed unless the view is a plain rectangle of colour, whose single fill
// the alpha can multiply directly.
bool needsGroup(const View& view) {
    return !view.subviews().empty() || view.layer().borderWidth() > 0 || view.layer().shadowOpacity() > 0 ||
           typeid(view) != typeid(View);
}

// --- Shadows

// Three box blurs of the alpha channel, which come close to a gaussian of `sigma` pixels.
void blurAlpha(std::vector<float>& alpha, int width, int height, double sigma) {
    if (sigma < 0.5) return;
    int boxes[3];
    double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4));
    for (int i = 0; i < 3; ++i) boxes[i] = i < m ? lower : upper;
    std::vector<float> scratch(alpha.size());
    auto pass = [&](std::vector<float>& from, std::vector<float>& to, int r, bool horizontal) {
        int lines = horizontal ? height : width;
        int length = horizontal ? width : height;
        float scale = 1.0f / float(2 * r + 1);
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> float& {
                return horizontal ? from[size_t(line) * width + i] : from[size_t(i) * width + line];
            };
            auto out = [&](int i) -> float& {
                return horizontal ? to[size_t(line) * width + i] : to[size_t(i) * width + line];
            };
            float sum = 0;
            for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? at(i) : 0.0f;
            for (int i = 0; i < length; ++i) {
                out(i) = sum * scale;
                int add = i + r + 1, drop = i - r;
                if (add < length) sum += at(add);
                if (drop >= 0) sum -= at(drop);
            }
        }
    };
    for (int box : boxes) {
        int r = (box - 1) / 2;
        if (r < 1) continue;
        pass(alpha, scratch, r, true);
        pass(scratch, alpha, r, false);
    }
}

// The layer's shadow: the alpha of everything the view draws, blurred by the shadow radius,
// in the shadow colour, moved by the offset. A layer that clips to its bounds clips its shadow
// away too, as on the platform.
void drawShadow(const View& view, Canvas& canvas) {
    const Layer& layer = view.layer();
    auto color = layer.shadowColor();
    double opacity = std::clamp(layer.shadowOpacity(), 0.0, 1.0);
    if (!color || color->isClear() || !(opacity > 0) || layer.masksToBounds()) return;
    double radius = std::isfinite(layer.shadowRadius()) ? std::max(0.0, layer.shadowRadius()) : 0;
    Size offset = layer.shadowOffset();
    if (!std::isfinite(offset.width) || !std::isfinite(offset.height)) return;
    Rect b = view.bounds();
    AffineTransform t = canvas.currentTransform();
    double scale = canvas.scale() * std::sqrt(std::abs(t.a * t.d - t.b * t.c));
    scale = std::clamp(std::isfinite(scale) ? scale : 1.0, 0.25, 8.0);
    double margin = std::ceil(radius * 1.5) + 1;
    Size size{b.width() + 2 * margin, b.height() + 2 * margin};
    auto mask = Canvas::begin(size, Canvas::Opacity::transparent, scale);
    if (!mask) return;
    mask->translate(margin - b.minX(), margin - b.minY());
    drawBody(view, *mask);
    Image drawn = mask->makeImage();
    int w = drawn.pixelWidth(), h = drawn.pixelHeight();
    std::vector<float> alpha(size_t(w) * h);
    const auto& pixels = drawn.argb();
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = float(pixels[i] >> 24) / 255.0f;
    // The platform's shadow radius is close to twice the blur's deviation.
    blurAlpha(alpha, w, h, radius / 2 * scale);
    double base = std::clamp(color->alpha, 0.0, 1.0) * opacity;
    std::vector<std::uint32_t> shadow(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i) {
        shadow[i] = rendering::premultipliedPixel(*color, std::clamp(double(alpha[i]), 0.0, 1.0) * base);
    }
    auto picture = Image::fromPixels(w, h, std::move(shadow), scale);
    if (!picture) return;
    canvas.drawImage(*picture, Rect{b.minX() - margin + offset.width, b.minY() - margin + offset.height,
                                    size.width, size.height});
}

// Draws a view whose bounds' coordinates are the canvas's current ones.
void drawPlaced(const View& view, Canvas& canvas) {
    double alpha = view.alpha();
    if (!(alpha > 0)) return;
    // The alpha applies to the shadow as well as to the view.
    bool translucent = alpha < 1;
    bool group = translucent && needsGroup(view);
    if (group) {
        canvas.beginTransparencyLayer(alpha);
    } else if (translucent) {
        canvas.save();
        canvas.setAlpha(alpha);
    }
    drawShadow(view, canvas);
    drawBody(view, canvas);
    if (group) {
        canvas.endTransparencyLayer();
    } else if (translucent) {
        canvas.restore();
    }
}

// A subview, placed in its superview's bounds coordinates by its center, transform and anchor.
void drawSubtree(const View& view, Canvas& canvas) {
    if (view.isHidden() || !(view.alpha() > 0)) return;
    Rect b = view.bounds();
    Point anchor = view.layer().anchorPoint();
    canvas.save();
    canvas.translate(view.center().x, view.center().y);
    if (AffineTransform t = view.transform(); !t.isIdentity()) canvas.concat(t);
    canvas.translate(-(b.origin.x + anchor.x * b.size.width), -(b.origin.y + anchor.y * b.size.height));
    drawPlaced(view, canvas);
    canvas.restore();
}

}  // namespace

namespace rendering {

void drawDetached(const View& view, Canvas& canvas, Point origin) {
    if (view.isHidden()) return;
    canvas.save();
    canvas.translate(origin.x - view.bounds().origin.x, origin.y - view.bounds().origin.y);
    drawPlaced(view, canvas);
    canvas.restore();
}

}  // namespace rendering

void renderView(const View& view, Canvas& canvas) {
    if (view.isHidden()) return;
    rendering::drawDetached(view, canvas, Point{0, 0});
}

std::optional<Image> snapshot(const View& view, double scale) {
    if (scale <= 0) scale = Screen::main().scale();
    auto canvas = Canvas::begin(view.bounds().size, Canvas::Opacity::transparent, scale);
    if (!canvas) return std::nullopt;
    renderView(view, *canvas);
    return canvas->makeImage();
}

bool writePNG(const Image& image, const std::string& path) {
    auto bytes = image.pngData();
    if (!bytes) return false;
    return writePrivateFile(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace platform
