#include "platform/graphics/Canvas.hpp"

#include "platform/graphics/TextEngine.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace platform {
namespace {

double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0; }

void setSource(cairo_t* cr, const Color& color, double alpha) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, unit(color.alpha) * alpha);
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A value that is not finite would put cairo into an error state for good, blanking the rest of
// the drawing; such a path is left out.
bool isDrawable(const Path& path) {
    for (const Path::Element& element : path.elements()) {
        for (const Point& p : element.points) {
            if (!finite(p)) return false;
        }
        if (!std::isfinite(element.radius) || !std::isfinite(element.startAngle) ||
            !std::isfinite(element.endAngle) || element.radius < 0) {
            return false;
        }
    }
    return true;
}

bool finite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

void addPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const Path::Element& element : path.elements()) {
        const Point* p = element.points;
        switch (element.kind) {
        case Path::Element::Kind::move: cairo_move_to(cr, p[0].x, p[0].y); break;
        case Path::Element::Kind::line: cairo_line_to(cr, p[0].x, p[0].y); break;
        case Path::Element::Kind::curve:
            if (!cairo_has_current_point(cr)) cairo_move_to(cr, p[0].x, p[0].y);
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case Path::Element::Kind::arc:
            if (element.clockwise) {
                cairo_arc(cr, p[0].x, p[0].y, element.radius, element.startAngle, element.endAngle);
            } else {
                cairo_arc_negative(cr, p[0].x, p[0].y, element.radius, element.startAngle, element.endAngle);
            }
            break;
        case Path::Element::Kind::close: cairo_close_path(cr); break;
        }
    }
}

cairo_fill_rule_t fillRule(FillRule rule) {
    return rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

cairo_filter_t filter(InterpolationQuality quality) {
    switch (quality) {
    case InterpolationQuality::none: return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::low: return CAIRO_FILTER_FAST;
    case InterpolationQuality::medium: return CAIRO_FILTER_GOOD;
    case InterpolationQuality::high: return CAIRO_FILTER_BEST;
    }
    return CAIRO_FILTER_GOOD;
}

// A box in the canvas's pixels (x0, y0 the top left).
struct Box {
    double x0, y0, x1, y1;
    bool inside(const Box& outer) const { return x0 >= outer.x0 && y0 >= outer.y0 && x1 <= outer.x1 && y1 <= outer.y1; }
};

// The reach of a drawing that puts nothing down: inside any box.
constexpr Box kNowhere{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

// Whether the transform keeps rectangles rectangles: no turn but by quarters, no shear.
bool axisAligned(const cairo_matrix_t& m) { return (m.xy == 0 && m.yx == 0) || (m.xx == 0 && m.yy == 0); }

// Whether the path is made of horizontal and vertical lines only (a rectangle, say).
bool rectilinear(const Path& path) {
    Point start{}, current{};
    auto straight = [](Point a, Point b) { return a.x == b.x || a.y == b.y; };
    for (const Path::Element& element : path.elements()) {
        switch (element.kind) {
        case Path::Element::Kind::move: start = current = element.points[0]; break;
        case Path::Element::Kind::line:
            if (!straight(current, element.points[0])) return false;
            current = element.points[0];
            break;
        case Path::Element::Kind::close:
            if (!straight(current, start)) return false;
            current = start;
            break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

Rect imageRect(ImageContentMode mode, Size imageSize, const Rect& bounds) {
    double iw = std::abs(imageSize.width), ih = std::abs(imageSize.height);
    Rect b{bounds.minX(), bounds.minY(), bounds.width(), bounds.height()};
    if (mode == ImageContentMode::scaleToFill || iw <= 0 || ih <= 0) return b;
    double w = iw, h = ih;
    if (mode != ImageContentMode::center) {
        double s = mode == ImageContentMode::aspectFit ? std::min(b.width() / iw, b.height() / ih)
                                                  : std::max(b.width() / iw, b.height() / ih);
        w = iw * s;
        h = ih * s;
    }
    return {b.midX() - w / 2, b.midY() - h / 2, w, h};
}

struct Canvas::State {
    struct Settings {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
        InterpolationQuality interpolation = InterpolationQuality::medium;
        std::size_t roundedClips = 0;  // the entries of `rounded` in force
    };

    // A rounded clip in force. Under a clip that is not made of rectangles cairo lays every run of
    // glyphs down through a mask of the clip, which makes text cost half as much again; yet glyphs
    // whose pixels all lie where the clip covers fully come out the same without it, pixel for
    // pixel. So a rounded clip is handed to cairo around every drawing but text that stays clear
    // of its corners and edges; and for good ("applied") before a clip of some other shape is
    // set, so that cairo always combines the curved clips in the order they came. (Fills, strokes
    // and images are not let off: a rectangle or an image that cairo lays down as a box under no
    // clip of curves has its edges smoothed another way than under one.)
    struct RoundedClip {
        Path path;
        cairo_matrix_t matrix;  // the transform it was set under
        Box bands[2];           // in pixels: the parts it covers fully, across and down
        std::size_t appliedAt;  // the depth at which cairo holds it, or kNotApplied
    };
    static constexpr std::size_t kNotApplied = std::numeric_limits<std::size_t>::max();
    // The most a text's pixels reach past its ink box: glyphs are placed at whole pixels, and
    // their edges are smoothed.
    static constexpr double kSpill = 2;

    struct Layer {
        double alpha;
        std::size_t saves;         // the depth of `saved` when it opened
        std::size_t roundedClips;  // the entries of `rounded` then
    };

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    double scale = 1;
    Settings settings;
    std::vector<Settings> saved;
    std::vector<Layer> layers;
    std::vector<RoundedClip> rounded;

    ~State() {
        if (cr != nullptr) cairo_destroy(cr);
        if (surface != nullptr) cairo_surface_destroy(surface);
    }

    // How many cairo states are pushed: one a save, one a transparency layer.
    std::size_t depth() const { return saved.size() + layers.size(); }

    // The box around a user-space box under the current transform, in pixels.
    Box mapped(const Box& user) const {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        constexpr double inf = std::numeric_limits<double>::infinity();
        Box box{inf, inf, -inf, -inf};
        for (Point corner : {Point{user.x0, user.y0}, Point{user.x1, user.y0}, Point{user.x0, user.y1}, Point{user.x1, user.y1}}) {
            cairo_matrix_transform_point(&m, &corner.x, &corner.y);
            box.x0 = std::min(box.x0, corner.x * scale);
            box.y0 = std::min(box.y0, corner.y * scale);
            box.x1 = std::max(box.x1, corner.x * scale);
            box.y1 = std::max(box.y1, corner.y * scale);
        }
        return box;
    }

    // The whole pixels a text whose ink is inside a user-space box may touch.
    Box pixels(const Box& user) const {
        Box box = mapped(user);
        return {std::floor(box.x0) - kSpill, std::floor(box.y0) - kSpill, std::ceil(box.x1) + kSpill,
                std::ceil(box.y1) + kSpill};
    }

    void handOver(const RoundedClip& clip) {
        cairo_matrix_t now;
        cairo_get_matrix(cr, &now);
        cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
        cairo_set_matrix(cr, &clip.matrix);
        addPath(cr, clip.path);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        cairo_set_fill_rule(cr, rule);
        cairo_set_matrix(cr, &now);
    }

    // Every rounded clip in force handed to cairo for good.
    void applyRoundedClips() {
        for (RoundedClip& clip : rounded) {
            if (clip.appliedAt != kNotApplied) continue;
            handOver(clip);
            clip.appliedAt = depth();
        }
    }

    // After a cairo state was popped: what it held is no longer applied, and the clips set in it
    // are gone.
    void popped(std::size_t roundedClips) {
        if (rounded.size() > roundedClips) rounded.erase(rounded.begin() + std::ptrdiff_t(roundedClips), rounded.end());
        for (RoundedClip& clip : rounded) {
            if (clip.appliedAt != kNotApplied && clip.appliedAt > depth()) clip.appliedAt = kNotApplied;
        }
    }

    // One drawing operation whose pixels lie in `reach` (anywhere when not given): the rounded
    // clips not applied that it reaches out of are handed to cairo around it.
    class Operation {
    public:
        Operation(State& state, const std::optional<Box>& reach) : cr_(state.cr) {
            for (const RoundedClip& clip : state.rounded) {
                if (clip.appliedAt != kNotApplied) continue;
                if (reach && (reach->inside(clip.bands[0]) || reach->inside(clip.bands[1]))) continue;
                if (!saved_) cairo_save(cr_);
                saved_ = true;
                state.handOver(clip);
            }
        }
        ~Operation() {
            if (saved_) cairo_restore(cr_);
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        cairo_t* cr_;
        bool saved_ = false;
    };
};

std::optional<Canvas> Canvas::begin(Size size, Opacity opacity, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    int width = pixelExtent(size.width, scale);
    int height = pixelExtent(size.height, scale);
    if (width < 1 || height < 1 || width > Image::kMaxDimension || height > Image::kMaxDimension) {
        return std::nullopt;
    }
    Canvas canvas(size, opacity, scale, width, height);
    if (cairo_status(canvas.state_->cr) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return canvas;
}

Canvas::Canvas(Size size, Opacity opacity, double scale, int pixelWidth, int pixelHeight)
    : size_(size), opacity_(opacity), scale_(scale), state_(std::make_unique<State>()) {
    cairo_format_t format = opacity == Opacity::opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    state_->scale = scale;
    state_->surface = cairo_image_surface_create(format, pixelWidth, pixelHeight);
    cairo_surface_set_device_scale(state_->surface, scale, scale);
    state_->cr = cairo_create(state_->surface);
}

Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

void Canvas::setFillColor(const Color& color) { state_->settings.fill = color; }
void Canvas::setStrokeColor(const Color& color) { state_->settings.stroke = color; }
void Canvas::setLineWidth(double width) {
    if (std::isfinite(width) && width >= 0) cairo_set_line_width(state_->cr, width);
}
void Canvas::setLineCap(LineCap cap) {
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    cairo_set_line_cap(state_->cr, kCaps[static_cast<int>(cap)]);
}
void Canvas::setLineJoin(LineJoin join) {
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                   CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_join(state_->cr, kJoins[static_cast<int>(join)]);
}
void Canvas::setMiterLimit(double limit) {
    if (std::isfinite(limit) && limit >= 1) cairo_set_miter_limit(state_->cr, limit);
}
void Canvas::setAlpha(double alpha) { state_->settings.alpha = unit(alpha); }
void Canvas::setInterpolationQuality(InterpolationQuality quality) { state_->settings.interpolation = quality; }

void Canvas::save() {
    cairo_save(state_->cr);
    state_->saved.push_back(state_->settings);
}

void Canvas::restore() {
    size_t floor = state_->layers.empty() ? 0 : state_->layers.back().saves;
    if (state_->saved.size() <= floor) return;
    cairo_restore(state_->cr);
    state_->settings = state_->saved.back();
    state_->saved.pop_back();
    state_->popped(state_->settings.roundedClips);
}

void Canvas::translate(double dx, double dy) {
    if (std::isfinite(dx) && std::isfinite(dy)) cairo_translate(state_->cr, dx, dy);
}
void Canvas::scaleBy(double sx, double sy) {
    if (sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy)) cairo_scale(state_->cr, sx, sy);
}
void Canvas::rotate(double radians) {
    if (std::isfinite(radians)) cairo_rotate(state_->cr, radians);
}

void Canvas::concat(const AffineTransform& t) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_matrix_t probe = matrix;
    // A transform that cannot be inverted would put cairo into an error state for good.
    if (cairo_matrix_invert(&probe) != CAIRO_STATUS_SUCCESS) return;
    cairo_transform(state_->cr, &matrix);
}

AffineTransform Canvas::currentTransform() const {
    cairo_matrix_t m;
    cairo_get_matrix(state_->cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void Canvas::fillRect(const Rect& rect) { fillPath(Path::rect(rect)); }
void Canvas::strokeRect(const Rect& rect) { strokePath(Path::rect(rect)); }

void Canvas::clearRect(const Rect& rect) {
    if (!finite(rect)) return;
    cairo_t* cr = state_->cr;
    State::Operation operation(*state_, std::nullopt);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::fillPath(const Path& path, FillRule rule) {
    if (!isDrawable(path)) return;
    cairo_t* cr = state_->cr;
    State::Operation operation(*state_, std::nullopt);
    addPath(cr, path);
    cairo_set_fill_rule(cr, fillRule(rule));
    setSource(cr, state_->settings.fill, state_->settings.alpha);
    cairo_fill(cr);
}

void Canvas::strokePath(const Path& path) {
    if (!isDrawable(path)) return;
    cairo_t* cr = state_->cr;
    State::Operation operation(*state_, std::nullopt);
    addPath(cr, path);
    setSource(cr, state_->settings.stroke, state_->settings.alpha);
    cairo_stroke(cr);
}

void Canvas::clip(const Rect& rect) { clip(Path::rect(rect)); }

void Canvas::clip(const Path& path, FillRule rule) {
    cairo_t* cr = state_->cr;
    if (!state_->rounded.empty()) {
        // Clips of rectangles combine in any order; a clip of another shape comes after the
        // rounded ones in force.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (!axisAligned(m) || !rectilinear(path)) state_->applyRoundedClips();
    }
    if (!isDrawable(path)) {
        // Nothing is inside a clip that cannot be drawn.
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        return;
    }
    addPath(cr, path);
    cairo_set_fill_rule(cr, fillRule(rule));
    cairo_clip(cr);
}

void Canvas::clipRoundedRect(const Rect& rect, double radius) {
    Path path = Path::roundedRect(rect, radius);
    cairo_matrix_t m;
    cairo_get_matrix(state_->cr, &m);
    const double r = std::isfinite(radius) ? std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2) : 0;
    if (!(r > 0) || !isDrawable(path) || !axisAligned(m)) return clip(path);
    // The two bands the corners leave whole, in the pixels wholly inside them; each lies inside
    // the shape however its curves are flattened (its corners are the curves' ends).
    auto inPixels = [&](double x0, double y0, double x1, double y1) {
        Box box = state_->mapped({x0, y0, x1, y1});
        return Box{std::ceil(box.x0), std::ceil(box.y0), std::floor(box.x1), std::floor(box.y1)};
    };
    State::RoundedClip clip{std::move(path), m,
                            {inPixels(rect.minX(), rect.minY() + r, rect.maxX(), rect.maxY() - r),
                             inPixels(rect.minX() + r, rect.minY(), rect.maxX() - r, rect.maxY())},
                            State::kNotApplied};
    state_->rounded.push_back(std::move(clip));
    state_->settings.roundedClips = state_->rounded.size();
}

void Canvas::drawImage(const Image& image, const Rect& rect, ImageContentMode mode) {
    Image upright = image.upright();
    Rect dest = imageRect(mode, upright.size(), rect);
    if (dest.isEmpty() || rect.isEmpty() || !finite(dest) || !finite(rect)) return;
    cairo_t* cr = state_->cr;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(upright.argb().data()));
    cairo_surface_t* source = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, upright.pixelWidth(),
                                                                  upright.pixelHeight(), upright.pixelWidth() * 4);
    State::Operation operation(*state_, std::nullopt);
    cairo_save(cr);
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_rectangle(cr, dest.minX(), dest.minY(), dest.width(), dest.height());
    cairo_clip(cr);
    cairo_translate(cr, dest.minX(), dest.minY());
    cairo_scale(cr, dest.width() / upright.pixelWidth(), dest.height() / upright.pixelHeight());
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), filter(state_->settings.interpolation));
    cairo_paint_with_alpha(cr, state_->settings.alpha);
    cairo_restore(cr);
    cairo_surface_finish(source);
    cairo_surface_destroy(source);
}

void Canvas::drawImage(const Image& image, Point origin) { drawImage(image, Rect{origin, image.size()}); }

void Canvas::drawText(const TextLayout& layout, Point origin, const Color& color) {
    if (!finite(origin)) return;
    cairo_t* cr = state_->cr;
    std::optional<Box> reach;
    if (!state_->rounded.empty()) {
        // The glyphs' ink; a text without ink puts nothing down.
        Rect ink = layout.inkRect().offsetBy(origin.x, origin.y);
        reach = ink.isEmpty() ? kNowhere : state_->pixels({ink.minX(), ink.minY(), ink.maxX(), ink.maxY()});
    }
    State::Operation operation(*state_, reach);
    std::lock_guard guard(textengine::lock());
    cairo_save(cr);
    setSource(cr, color, state_->settings.alpha);
    for (const TextLayout::Impl::Paragraph& paragraph : layout.impl().paragraphs) {
        cairo_move_to(cr, origin.x, origin.y + paragraph.y);
        pango_cairo_show_layout(cr, paragraph.layout);
    }
    cairo_restore(cr);
}

void Canvas::drawText(std::string_view text, const Rect& rect, const Font& font, const Color& color,
                      TextLayoutOptions options) {
    if (rect.isEmpty() || !finite(rect)) return;
    options.width = rect.width();
    TextLayout layout(text, font, options);
    save();
    clip(rect);
    drawText(layout, {rect.minX(), rect.minY()}, color);
    restore();
}

void Canvas::beginTransparencyLayer(double alpha) {
    cairo_push_group(state_->cr);
    state_->layers.push_back({unit(alpha), state_->saved.size(), state_->rounded.size()});
}

void Canvas::endTransparencyLayer() {
    if (state_->layers.empty()) return;
    // Saves left open inside the layer close with it.
    while (state_->saved.size() > state_->layers.back().saves) restore();
    const State::Layer layer = state_->layers.back();
    state_->layers.pop_back();
    cairo_pop_group_to_source(state_->cr);
    state_->popped(layer.roundedClips);
    // The layer is laid down under the clips in force, as its drawing was.
    State::Operation operation(*state_, std::nullopt);
    cairo_paint_with_alpha(state_->cr, layer.alpha);
}

Image Canvas::makeImage() const {
    cairo_surface_flush(state_->surface);
    int width = cairo_image_surface_get_width(state_->surface);
    int height = cairo_image_surface_get_height(state_->surface);
    int stride = cairo_image_surface_get_stride(state_->surface);
    const unsigned char* data = cairo_image_surface_get_data(state_->surface);
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<size_t>(y) * width, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    }
    if (opacity_ == Opacity::opaque) {
        for (auto& pixel : pixels) pixel |= 0xFF000000u;
    }
    return *Image::fromPixels(width, height, std::move(pixels), scale_);
}

}  // namespace platform
