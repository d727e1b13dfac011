/*
 * Draws the content of the platform's view kinds on a `Canvas`. `drawKindContent` picks a draw
 * function by the view's dynamic type, and `drawKindOverlay` adds what a table shows over its
 * cells. The bars share helpers that measure items, recolour their images and mirror a layout made
 * from the leading edge. `navigationBarLayout` works out frames without drawing, and the
 * navigation bar is then painted from its result. The tint cache is the one piece of mutable state
 * kept between calls, and a mutex guards it.
 */
#include "platform/ui/Renderer+Kinds.hpp"

#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace platform::rendering {
namespace {

// The platform's greys and the bars' look.
const Color kBarBackground = Color::white(0.97);
// Translucent black, so the line darkens whatever lies behind it instead of hiding it.
const Color kHairline = Color::white(0, 0.3);
const Color kSeparator = Color::rgba(0.78, 0.78, 0.8);
const Color kChevron = Color::rgba(0.78, 0.78, 0.8);
const Color kSelectedRow = Color::white(0.85);
const Color kUnselectedTab = Color::white(0.57);
const Color kSwitchOn = Color::rgba(0.30, 0.85, 0.39);
const Color kSwitchTrack = Color::white(0.9);
const Color kBadge = Color::rgba(1, 0.23, 0.19);

bool rightToLeft(const View& view) {
    return view.effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
}

// `fill` and `stroke` leave their colour and line width set on the canvas, so a later step must
// set its own and not count on what was there before.
void fill(Canvas& canvas, const Path& path, const Color& color) {
    canvas.setFillColor(color);
    canvas.fillPath(path);
}

void stroke(Canvas& canvas, const Path& path, const Color& color, double width) {
    canvas.setStrokeColor(color);
    canvas.setLineWidth(width);
    canvas.strokePath(path);
}

// Joins the points into one open line. Caps and joins are set between save and restore, so the
// round style does not leak into later strokes such as square text field borders.
void strokeLines(Canvas& canvas, std::initializer_list<Point> points, const Color& color, double width) {
    Path path;
    bool first = true;
    for (Point p : points) {
        first ? path.moveTo(p) : path.lineTo(p);
        first = false;
    }
    canvas.save();
    canvas.setLineCap(LineCap::round);
    canvas.setLineJoin(LineJoin::round);
    stroke(canvas, path, color, width);
    canvas.restore();
}

// Rounded up because frames are made exactly this wide and `drawLine` lays text out within them: a
// text of 30.2 points gets 31, where 30 could cut its end.
double textWidth(const std::string& text, const Font& font) { return std::ceil(measureText(text, font).width); }

// The image with every pixel in `color`, keeping its alpha: how bars show their items' images.
Image tintedNow(const Image& image, const Color& color) {
    // Size, scale and pixels must come from the same upright image, or the rows would not match
    // the width handed to `fromPixels`.
    Image upright = image.upright();
    std::vector<std::uint32_t> pixels = upright.argb();
    double a = std::clamp(color.alpha, 0.0, 1.0);
    // The top byte of an ARGB pixel is its alpha; the image's own colours are dropped. A pixel of
    // alpha 128 under a colour of alpha 0.5 comes out at 128 / 255 * 0.5, about 0.25.
    for (auto& pixel : pixels) pixel = premultipliedPixel(color, double(pixel >> 24) / 255 * a);
    return *Image::fromPixels(upright.pixelWidth(), upright.pixelHeight(), std::move(pixels), upright.scale());
}

// The tinted images of the last few (image, colour) pairs, so that redrawing a bar recolours
// nothing. Images are immutable and an entry holds its image weakly: an image that is gone (or
// replaced by another) never matches, and its entry is the first to be reused.
class TintCache {
public:
    // The lock is held while the image is recoloured, so two threads that ask for the same pair do
    // the work once. The result is shared, so it stays valid for the caller after its entry is
    // reused.
    std::shared_ptr<const Image> tinted(const std::shared_ptr<const Image>& image, const Color& color) {
        std::lock_guard guard(mutex_);
        for (Entry& entry : entries_) {
            // Neither side ordered before the other means both share one control block, which is
            // the same image. The entry's weak pointer keeps that block allocated, so a new image
            // cannot take its address and match by accident.
            if (entry.color == color && !entry.image.owner_before(image) && !image.owner_before(entry.image) &&
                !entry.image.expired()) {
                entry.used = ++clock_;
                return entry.tinted;
            }
        }
        // Made before a slot is chosen, so an exception while recolouring leaves the entries as
        // they were.
        auto made = std::make_shared<const Image>(tintedNow(*image, color));
        Entry* slot = nullptr;
        if (entries_.size() < capacity) {
            slot = &entries_.emplace_back();
        } else {
            // Pairs compare the alive flag first and the last use second. An expired entry used at
            // 9 gives (false, 9), which sorts before a live one used at 5, (true, 5); with none
            // expired, the least recently used entry goes.
            slot = &*std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                return std::make_pair(!a.image.expired(), a.used) < std::make_pair(!b.image.expired(), b.used);
            });
        }
        *slot = Entry{image, color, made, ++clock_};
        return made;
    }

private:
    // The vector grows up to this count, and after that entries are overwritten in place. Lookup
    // is a linear scan, so a much larger value would slow down each hit.
    static constexpr std::size_t capacity = 32;
    struct Entry {
        std::weak_ptr<const Image> image;
        Color color;
        std::shared_ptr<const Image> tinted;
        // Value of `clock_` when the entry was last made or returned; a higher one is more recent.
        std::uint64_t used = 0;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
};

// One cache serves the navigation bars, toolbars and tab bars together, so they compete for the
// same entries.
std::shared_ptr<const Image> tinted(const std::shared_ptr<const Image>& image, const Color& color) {
    static TintCache cache;
    return cache.tinted(image, color);
}

// --- Shapes the kinds share

enum class Pointing { left, right };

// `center` is the middle of the chevron's box, not its tip. A height of 12 gives a reach of 3.6,
// so the mark is 7.2 wide with its tip 3.6 to one side of the centre.
void drawChevron(Canvas& canvas, Point center, double height, const Color& color, double width, Pointing pointing) {
    double half = height / 2, reach = height * 0.3;
    bool left = pointing == Pointing::left;
    double tip = left ? center.x - reach : center.x + reach;
    double tail = left ? center.x + reach : center.x - reach;
    strokeLines(canvas, {{tail, center.y - half}, {tip, center.y}, {tail, center.y + half}}, color, width);
}

void drawCheckmark(Canvas& canvas, Point c, const Color& color) {
    // Y grows downwards, so the middle point is the low corner of the tick. The mark is 13 points
    // wide and 10.5 high.
    strokeLines(canvas, {{c.x - 6.5, c.y + 0.5}, {c.x - 2, c.y + 5}, {c.x + 6.5, c.y - 5.5}}, color, 2);
}

// A circle with a letter inside: the info and detail buttons.
void drawCircledGlyph(Canvas& canvas, Point c, double radius, const std::string& glyph, const Color& color) {
    stroke(canvas, Path::ellipse(Rect{c.x - radius, c.y - radius, 2 * radius, 2 * radius}), color, 1);
    // The letter is sized from the circle: a radius of 10.5 gives a 12.6 point font.
    drawLine(canvas, glyph, Font::boldSystemFont(radius * 1.2), color,
             Rect{c.x - radius, c.y - radius, 2 * radius, 2 * radius}, TextAlignment::center);
}

// Two separate strokes, because points given in one call would be joined by a slanting line
// between the bars.
void drawPlus(Canvas& canvas, Point c, double size, const Color& color, double width) {
    strokeLines(canvas, {{c.x - size / 2, c.y}, {c.x + size / 2, c.y}}, color, width);
    strokeLines(canvas, {{c.x, c.y - size / 2}, {c.x, c.y + size / 2}}, color, width);
}

// --- Bar button items

// The glyphs and words of the system items.
struct SystemLook {
    // Empty means that the item has no glyph or word: `itemWidth` then reserves a fixed width and
    // `drawItem` turns to `drawSystemShape`.
    std::string text;
    bool bold = false;
    // A symbol is set in the regular 22 point font, whatever the item's style; words use
    // `itemFont`.
    bool symbol = false;
};

// An item that falls to the default needs a case in `drawSystemShape` or must be a space;
// otherwise it takes up room in the bar and shows nothing.
SystemLook systemLook(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::done: return {"Done", true};
    case BarButtonSystemItem::cancel: return {"Cancel"};
    case BarButtonSystemItem::edit: return {"Edit"};
    case BarButtonSystemItem::save: return {"Save", true};
    case BarButtonSystemItem::undo: return {"Undo"};
    case BarButtonSystemItem::redo: return {"Redo"};
    case BarButtonSystemItem::compose: return {"\u270E", false, true};
    case BarButtonSystemItem::reply: return {"\u21A9", false, true};
    case BarButtonSystemItem::action: return {"\u2197", false, true};
    case BarButtonSystemItem::organize: return {"\u25A4", false, true};
    case BarButtonSystemItem::bookmarks: return {"\u2630", false, true};
    case BarButtonSystemItem::refresh: return {"\u21BB", false, true};
    case BarButtonSystemItem::stop: return {"\u2715", false, true};
    case BarButtonSystemItem::play: return {"\u25B6", false, true};
    case BarButtonSystemItem::pause: return {"\u275A\u275A", false, true};
    case BarButtonSystemItem::rewind: return {"\u25C0\u25C0", false, true};
    case BarButtonSystemItem::fastForward: return {"\u25B6\u25B6", false, true};
    default: return {};  // add, search, camera and trash are drawn as shapes; spaces show nothing
    }
}

// `systemItem()` is an optional, and an empty one equals neither value, so items made from a
// title, image or view are not spaces.
bool isSpace(const BarButtonItem& item) {
    return item.systemItem() == BarButtonSystemItem::flexibleSpace || item.systemItem() == BarButtonSystemItem::fixedSpace;
}

Font itemFont(const BarButtonItem& item, bool bold) {
    return (bold || item.style() == BarButtonItemStyle::done) ? Font::boldSystemFont(17) : Font::systemFont(17);
}

Size imageSizeInBar(const Image& image) {
    Size s = image.size();
    // Shrinks to fit a 28 point square and does not enlarge, since the factor stops at 1. An image
    // of 56 by 28 gets 0.5 and shows at 28 by 14, while one of 20 by 20 keeps its size. The tiny
    // floor avoids dividing by zero for an empty image.
    double fit = std::min({1.0, 28 / std::max(s.width, 1e-9), 28 / std::max(s.height, 1e-9)});
    return {s.width * fit, s.height * fit};
}

// The width the item takes in a bar (custom views: their own width).
double itemWidth(const BarButtonItem& item) {
    // An explicit width must be tested first: it is what gives a fixed space its size, as a space
    // without one counts as 0 further down.
    if (item.width() > 0) return item.width();
    if (auto custom = item.customView()) return custom->frame().width();
    if (auto system = item.systemItem()) {
        if (isSpace(item)) return 0;
        SystemLook look = systemLook(*system);
        // Room for the widest of the drawn shapes, the camera, whose body is 22 points across.
        if (look.text.empty()) return 22;
        return textWidth(look.text, look.symbol ? Font::systemFont(22) : itemFont(item, look.bold));
    }
    // Image before title, the same order in which `drawItem` chooses what to paint. If the two
    // differed, an item with both would be measured as one and drawn as the other.
    if (auto image = item.image()) return std::ceil(imageSizeInBar(*image).width);
    return textWidth(item.title(), itemFont(item, false));
}

void drawSystemShape(Canvas& canvas, BarButtonSystemItem system, Point c, const Color& color) {
    switch (system) {
    case BarButtonSystemItem::add: drawPlus(canvas, c, 18, color, 2); break;
    case BarButtonSystemItem::search:
        // The lens has radius 6 around (-2, -2) from the centre. Along the diagonal its rim lies
        // at -2 + 6 * 0.707, about 2.24, so the handle that starts at 2.5 just meets it.
        stroke(canvas, Path::ellipse(Rect{c.x - 8, c.y - 8, 12, 12}), color, 2);
        strokeLines(canvas, {{c.x + 2.5, c.y + 2.5}, {c.x + 8, c.y + 8}}, color, 2);
        break;
    case BarButtonSystemItem::trash:
        // Three strokes from top to bottom: the lid, the handle standing on it, and the can, which
        // narrows from 14 points to 12.
        strokeLines(canvas, {{c.x - 9, c.y - 6}, {c.x + 9, c.y - 6}}, color, 1.5);
        strokeLines(canvas, {{c.x - 3, c.y - 6}, {c.x - 3, c.y - 9}, {c.x + 3, c.y - 9}, {c.x + 3, c.y - 6}}, color, 1.5);
        strokeLines(canvas, {{c.x - 7, c.y - 6}, {c.x - 6, c.y + 9}, {c.x + 6, c.y + 9}, {c.x + 7, c.y - 6}}, color, 1.5);
        break;
    case BarButtonSystemItem::camera:
        stroke(canvas, Path::roundedRect(Rect{c.x - 11, c.y - 7, 22, 15}, 3), color, 1.5);
        stroke(canvas, Path::ellipse(Rect{c.x - 4.5, c.y - 4, 9, 9}), color, 1.5);
        break;
    default: break;
    }
}

// Draws a (non-custom) item in `rect` of a bar whose tint is `barTint`.
void drawItem(const BarButtonItem& item, Canvas& canvas, const Rect& rect, const Color& barTint) {
    // The item's own tint wins over the bar's. Disabling then scales the alpha instead of
    // replacing it, so a tint of alpha 0.8 fades to 0.28.
    Color color = item.tintColor().value_or(barTint);
    if (!item.isEnabled()) color = color.withAlpha(color.alpha * 0.35);
    if (auto system = item.systemItem()) {
        SystemLook look = systemLook(*system);
        // A space that gets here draws nothing, because `drawSystemShape` has no case for it.
        if (look.text.empty()) {
            drawSystemShape(canvas, *system, rect.center(), color);
        } else {
            drawLine(canvas, look.text, look.symbol ? Font::systemFont(22) : itemFont(item, look.bold), color, rect,
                     TextAlignment::center);
        }
        return;
    }
    if (auto image = item.image()) {
        Size s = imageSizeInBar(*image);
        // Goes through the tint cache, so the recolouring is not repeated on each redraw while the
        // entry lasts.
        canvas.drawImage(*tinted(image, color), Rect{rect.midX() - s.width / 2, rect.midY() - s.height / 2, s.width, s.height});
        return;
    }
    drawLine(canvas, item.title(), itemFont(item, false), color, rect, TextAlignment::center);
}

// How a bar turns the places it lays out from its leading edge (as if left to right) into its
// own coordinates: mirrored across its bounds when it lays out right to left.
struct BarMirror {
    bool rtl;
    Rect bounds;
    // Reflects about the middle of the bounds: in a bar from 0 to 320, a place 8 from the leading
    // edge becomes 312.
    double x(double leadingX) const { return rtl ? bounds.minX() + bounds.maxX() - leadingX : leadingX; }
    // The far edge becomes the near one, so the new origin comes from `maxX`. In a bar from 0 to
    // 320, a slot from 8 to 52 turns into 268 to 312 and keeps its width.
    Rect operator()(const Rect& r) const { return rtl ? Rect{x(r.maxX()), r.minY(), r.width(), r.height()} : r; }
    Point operator()(Point p) const { return {x(p.x), p.y}; }
};

// Which edge of a bar its hairline (or shadow image) runs along: the edge that faces the content.
enum class Hairline { top, bottom };

void drawBarBackground(Canvas& canvas, const Rect& b, const std::shared_ptr<const Image>& image,
                       const std::optional<Color>& barTint, const std::shared_ptr<const Image>& shadow, Hairline edge) {
    bool hairlineAtTop = edge == Hairline::top;
    // A background image takes the place of the tint colour; the two are not combined.
    if (image) {
        canvas.drawImage(*image, b);
    } else {
        canvas.setFillColor(barTint.value_or(kBarBackground));
        canvas.fillRect(b);
    }
    // The line is drawn inside `b`: downwards from the top edge, or upwards from the bottom edge,
    // which is why its height is subtracted there.
    double y = hairlineAtTop ? b.minY() : b.maxY();
    if (shadow) {
        // The shadow image replaces the hairline and is stretched over the bar's width. The floor
        // keeps the strip at least half a point high.
        double h = std::max(shadow->size().height, 0.5);
        canvas.drawImage(*shadow, Rect{b.minX(), hairlineAtTop ? y : y - h, b.width(), h});
    } else {
        canvas.setFillColor(kHairline);
        canvas.fillRect(Rect{b.minX(), hairlineAtTop ? y : y - 0.5, b.width(), 0.5});
    }
}

// --- The kinds

void drawLabel(const Label& label, Canvas& canvas) { label.drawTextInRect(canvas, label.bounds()); }

// The first nine modes keep the image's size and just place it. An image 40 wide centred in 100
// starts at 30; one 140 wide starts at -20 and sticks out equally on both sides. `scaleToFill` and
// `redraw` fall through to the full bounds.
Rect positioned(ContentMode mode, Size s, const Rect& b) {
    double left = b.minX(), top = b.minY();
    double cx = b.midX() - s.width / 2, cy = b.midY() - s.height / 2;
    double right = b.maxX() - s.width, bottom = b.maxY() - s.height;
    switch (mode) {
    case ContentMode::top: return {cx, top, s.width, s.height};
    case ContentMode::bottom: return {cx, bottom, s.width, s.height};
    case ContentMode::left: return {left, cy, s.width, s.height};
    case ContentMode::right: return {right, cy, s.width, s.height};
    case ContentMode::topLeft: return {left, top, s.width, s.height};
    case ContentMode::topRight: return {right, top, s.width, s.height};
    case ContentMode::bottomLeft: return {left, bottom, s.width, s.height};
    case ContentMode::bottomRight: return {right, bottom, s.width, s.height};
    case ContentMode::center: return {cx, cy, s.width, s.height};
    case ContentMode::scaleAspectFit: return imageRect(ImageContentMode::aspectFit, s, b);
    case ContentMode::scaleAspectFill: return imageRect(ImageContentMode::aspectFill, s, b);
    case ContentMode::scaleToFill:
    case ContentMode::redraw: break;
    }
    return b;
}

// Where the content mode puts the image; what reaches outside the bounds shows unless the view
// clips, as on the platform.
void drawImageView(const ImageView& view, Canvas& canvas) {
    auto image = view.currentImage();
    if (!image || view.bounds().isEmpty()) return;
    Rect dest = positioned(view.contentMode(), image->size(), view.bounds());
    canvas.drawImage(*image, dest);
}

void drawButton(const Button& button, Canvas& canvas) {
    Rect b = button.bounds();
    if (auto background = button.currentBackgroundImage()) canvas.drawImage(*background, b);
    // An image set on the button replaces the glyph of its type. It is not painted by this
    // function, while the background image above is drawn in either case.
    if (button.currentImage()) return;
    // The two states add up: a button both disabled and highlighted ends with alpha 0.5 * 0.3 =
    // 0.15.
    Color tint = button.isEnabled() ? button.tintColor() : Color::white(0.5, 0.5);
    if (button.isHighlighted()) tint = tint.withAlpha(tint.alpha * 0.3);
    switch (button.buttonType()) {
    case ButtonType::detailDisclosure:
    case ButtonType::infoLight:
    case ButtonType::infoDark:
        drawCircledGlyph(canvas, b.center(), 10.5, "i", tint);
        break;
    case ButtonType::contactAdd:
        stroke(canvas, Path::ellipse(Rect{b.midX() - 10.5, b.midY() - 10.5, 21, 21}), tint, 1);
        drawPlus(canvas, b.center(), 10, tint, 1.5);
        break;
    default: break;
    }
}

void drawTextField(const TextField& field, Canvas& canvas) {
    Rect b = field.bounds();
    switch (field.borderStyle()) {
    case TextBorderStyle::none: break;
    // A stroke is centred on its path, so the inset of half the line width keeps the 1 point
    // border wholly inside the bounds. The rounded border does the same with 0.25 for its 0.5
    // line.
    case TextBorderStyle::line: stroke(canvas, Path::rect(b.insetBy(0.5, 0.5)), Color::black(), 1); break;
    case TextBorderStyle::bezel:
        stroke(canvas, Path::rect(b.insetBy(0.5, 0.5)), Color::white(0.6), 1);
        canvas.setFillColor(Color::white(0.35));
        // A darker line over the top edge of the grey frame gives the sunken look; it has to come
        // after the frame to cover it.
        canvas.fillRect(Rect{b.minX(), b.minY(), b.width(), 1});
        break;
    case TextBorderStyle::roundedRect: {
        Path shape = Path::roundedRect(b.insetBy(0.25, 0.25), 5);
        // White is a fallback: filled regardless, it would hide a background colour set on the
        // field.
        if (!field.backgroundColor()) fill(canvas, shape, Color::white(1));
        stroke(canvas, shape, Color::white(0.8), 0.5);
        break;
    }
    }
    if (!field.text().empty()) {
        // The field is asked for its rectangles, so a subclass that overrides them moves the text.
        // The editing rectangle applies while the field is being edited.
        field.drawTextInRect(canvas, field.isEditing() ? field.editingRectForBounds(b) : field.textRectForBounds(b));
    } else if (field.placeholder() && !field.placeholder()->empty()) {
        field.drawPlaceholderInRect(canvas, field.placeholderRectForBounds(b));
    }
    if (field.isClearButtonVisible()) {
        Rect text = field.textRectForBounds(b);
        Point c{std::min(text.maxX(), b.maxX()) - 12, b.midY()};
        fill(canvas, Path::ellipse(Rect{c.x - 7, c.y - 7, 14, 14}), Color::white(0.7));
        strokeLines(canvas, {{c.x - 3, c.y - 3}, {c.x + 3, c.y + 3}}, Color::white(1), 1.5);
        strokeLines(canvas, {{c.x + 3, c.y - 3}, {c.x - 3, c.y + 3}}, Color::white(1), 1.5);
    }
}

// The text in content coordinates (it scrolls with the bounds), inside the container inset and
// the platform's five points of line padding.
void drawTextView(const TextView& view, Canvas& canvas) {
    EdgeInsets inset = view.textContainerInset();
    // The 10 is the line padding of five points on both sides. With no insets, a view 320 wide
    // lays its text out in 310.
    double width = view.bounds().width() - inset.left - inset.right - 10;
    // Written as a negation so that a NaN width is turned away too, along with zero and negative
    // ones.
    if (!(width > 0)) return;
    if (view.text().empty()) {
        // The placeholder stays put at the top of the view; it does not scroll.
        if (!view.placeholder() || view.placeholder()->empty()) return;
        TextLayoutOptions options;
        options.width = width;
        options.alignment = view.textAlignment();
        // Adding the origin of the bounds cancels the scroll. Scrolled down by 100 with a top
        // inset of 8, the placeholder is drawn at 108, still 8 below the visible top, whereas text
        // starts at 8 and has moved out of sight.
        Point origin{view.bounds().minX() + inset.left + 5, view.bounds().minY() + inset.top};
        canvas.drawText(TextLayout(*view.placeholder(), view.font(), options), origin, view.placeholderColor());
        return;
    }
    canvas.drawText(view.textLayout(width), Point{inset.left + 5, inset.top}, view.textColor());
}

void drawCell(const TableViewCell& cell, Canvas& canvas) {
    Rect b = cell.bounds();
    bool marked = cell.isSelected() || cell.isHighlighted();
    // A selected background view stands in for the grey, so the row is not filled beneath it.
    if (marked && cell.selectionStyle() != TableViewCellSelectionStyle::none && !cell.selectedBackgroundView()) {
        canvas.setFillColor(kSelectedRow);
        canvas.fillRect(b);
    }
    // A custom accessory view replaces the built-in mark. The test comes after the selection fill,
    // which such cells still need.
    if (cell.accessoryView()) return;
    bool rtl = rightToLeft(cell);
    double mid = b.midY();
    // Centres measured from the trailing edge, mirrored for right to left.
    auto at = [&](double fromTrailing) { return rtl ? b.minX() + fromTrailing : b.maxX() - fromTrailing; };
    Color tint = cell.tintColor();
    switch (cell.accessoryType()) {
    case TableViewCellAccessoryType::none: break;
    case TableViewCellAccessoryType::disclosureIndicator:
        // `at` mirrors just the position, so the direction must be flipped separately. In a cell
        // from 0 to 320 the chevron is centred at 302, or at 18 pointing left when laid out right
        // to left.
        drawChevron(canvas, Point{at(18), mid}, 12, kChevron, 2, rtl ? Pointing::left : Pointing::right);
        break;
    case TableViewCellAccessoryType::checkmark: drawCheckmark(canvas, Point{at(22), mid}, tint); break;
    case TableViewCellAccessoryType::detailButton: drawCircledGlyph(canvas, Point{at(22), mid}, 10.5, "i", tint); break;
    case TableViewCellAccessoryType::detailDisclosureButton:
        // Measured from the trailing edge, the circle covers 23.5 to 44.5 and the chevron 6.4 to
        // 13.6, so the two marks stay apart.
        drawCircledGlyph(canvas, Point{at(34), mid}, 10.5, "i", tint);
        drawChevron(canvas, Point{at(10), mid}, 12, kChevron, 2, rtl ? Pointing::left : Pointing::right);
        break;
    }
}

// The separators go over the cells, along the bottom of each row on show.
void drawTableSeparators(const TableView& table, Canvas& canvas) {
    if (table.separatorStyle() == TableViewCellSeparatorStyle::none) return;
    canvas.setFillColor(table.separatorColor().value_or(kSeparator));
    bool rtl = rightToLeft(table);
    for (const TableViewCell* cell : table.visibleCells()) {
        if (cell->isHidden()) continue;
        Rect f = cell->frame();
        EdgeInsets inset = cell->separatorInset();
        // The inset's left side is treated as the leading one. With left 15 and right 0, a row 320
        // wide has its line from 15 to 320, or from 0 to 305 right to left.
        double left = rtl ? inset.right : inset.left, right = rtl ? inset.left : inset.right;
        double w = f.width() - left - right;
        // Insets wider than the row leave no line. The frame, not the bounds, is used because the
        // line is drawn in the table's coordinates.
        if (w > 0) canvas.fillRect(Rect{f.minX() + left, f.maxY() - 0.5, w, 0.5});
    }
}

// Twelve spokes, darker towards the top: the spinner at rest.
void drawActivityIndicator(const ActivityIndicatorView& view, Canvas& canvas) {
    Size s = view.intrinsicContentSize();
    // The spinner's size comes from its intrinsic size, not its bounds, so a stretched view shows
    // it at normal size in the middle.
    double size = std::min(s.width, s.height);
    Point c = view.bounds().center();
    Color color = view.color();
    double inner = size * 0.24, outer = size * 0.47, width = size * 0.09;
    for (int i = 0; i < 12; ++i) {
        // Starts straight up and goes clockwise in steps of 30 degrees, since y grows downwards.
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 6;
        // The top spoke, i = 0, gives 0 after the remainder and keeps full strength. The next one
        // clockwise has 11 / 12 and drops to about 0.36, and from there the spokes grow stronger
        // again up to 0.94 at i = 11.
        double fade = 1 - 0.7 * double((12 - i) % 12) / 12;
        Point from{c.x + inner * std::cos(angle), c.y + inner * std::sin(angle)};
        Point to{c.x + outer * std::cos(angle), c.y + outer * std::sin(angle)};
        strokeLines(canvas, {from, to}, color.withAlpha(color.alpha * fade), width);
    }
}

void drawSwitch(const Switch& control, Canvas& canvas) {
    Rect b = control.bounds();
    // The track has a fixed size whatever the bounds: it sits at their left edge, centred in
    // height. In a view 41 high it starts 5 points down.
    Rect track{b.minX(), b.minY() + (b.height() - 31) / 2, 51, 31};
    Path shape = Path::roundedRect(track, 15.5);
    canvas.save();
    // Set inside the save, so the fading covers track, thumb and shadow together and ends with the
    // restore.
    if (!control.isEnabled()) canvas.setAlpha(0.5);
    if (control.isOn()) {
        fill(canvas, shape, control.onTintColor().value_or(kSwitchOn));
    } else {
        fill(canvas, shape, Color::white(1));
        // Inset by half the line width so that the outline stays within the track; the radius
        // shrinks by the same 0.75 to remain concentric.
        stroke(canvas, Path::roundedRect(track.insetBy(0.75, 0.75), 14.75), kSwitchTrack, 1.5);
    }
    // The thumb is 27 wide with a gap of 2, hence 29 from the right edge when on. It travels 20
    // points between the two states.
    double x = control.isOn() ? track.maxX() - 29 : track.minX() + 2;
    Rect thumb{x, track.minY() + 2, 27, 27};
    // The shadow is the same circle moved down 1.5 points, drawn first so that the thumb covers
    // all but its lower rim.
    fill(canvas, Path::ellipse(thumb.offsetBy(0, 1.5)), Color::white(0, 0.12));
    fill(canvas, Path::ellipse(thumb), control.thumbTintColor().value_or(Color::white(1)));
    stroke(canvas, Path::ellipse(thumb), Color::white(0, 0.08), 0.5);
    canvas.restore();
}

void drawSegmentedControl(const SegmentedControl& control, Canvas& canvas) {
    std::size_t n = control.numberOfSegments();
    Rect b = control.bounds();
    // Without segments the division for the segment width below would be by zero.
    if (n == 0 || b.isEmpty()) return;
    Color tint = control.tintColor();
    canvas.save();
    if (!control.isEnabled()) canvas.setAlpha(0.4);
    Rect frame = b.insetBy(0.5, 0.5);
    Path shape = Path::roundedRect(frame, 4);
    double w = frame.width() / double(n);
    Font font = Font::systemFont(13);
    int selected = control.selectedSegmentIndex();
    // A negative index means no selection. It is tested before the cast, which would turn -1 into
    // a huge unsigned number.
    if (selected >= 0 && std::size_t(selected) < n) {
        canvas.save();
        // The clip gives the first and last segments the frame's rounded corners. Its own save and
        // restore keep it from cutting the outline stroked next.
        canvas.clip(shape);
        canvas.setFillColor(tint);
        canvas.fillRect(Rect{frame.minX() + w * selected, frame.minY(), w, frame.height()});
        canvas.restore();
    }
    stroke(canvas, shape, tint, 1);
    canvas.setFillColor(tint);
    // One divider for each inner boundary, centred on it. In bounds 301 wide the frame is 300, and
    // with three segments the first boundary at 100.5 gets a line from 100 to 101.
    for (std::size_t i = 1; i < n; ++i) canvas.fillRect(Rect{frame.minX() + w * double(i) - 0.5, frame.minY(), 1, frame.height()});
    for (std::size_t i = 0; i < n; ++i) {
        // The selected title is white because it stands on the tint fill; the others take the tint
        // itself.
        Color color = int(i) == selected ? Color::white(1) : tint;
        if (!control.isEnabledForSegment(i)) color = color.withAlpha(color.alpha * 0.3);
        Rect slot = Rect{frame.minX() + w * double(i), frame.minY(), w, frame.height()}.insetBy(4, 0);
        drawLine(canvas, control.titleForSegment(i).value_or(""), font, color, slot, TextAlignment::center);
    }
    canvas.restore();
}

void drawPageControl(const PageControl& control, Canvas& canvas) {
    int pages = control.numberOfPages();
    if (pages <= 0 || (pages == 1 && control.hidesForSinglePage())) return;
    Rect b = control.bounds();
    double dot = 7, step = 16;
    // Dots are 16 apart from left edge to left edge, and the last adds its own 7. Three pages make
    // a row of 39, which starts 19.5 left of the middle.
    double x = b.midX() - ((pages - 1) * step + dot) / 2;
    for (int i = 0; i < pages; ++i) {
        Color color = i == control.currentPage() ? control.currentPageIndicatorTintColor().value_or(Color::white(1))
                                                 : control.pageIndicatorTintColor().value_or(Color::white(1, 0.3));
        fill(canvas, Path::ellipse(Rect{x + i * step, b.midY() - dot / 2, dot, dot}), color);
    }
}

// Items from the leading edge on (right to left in a right-to-left bar); flexible spaces share
// what the others leave.
void drawToolbar(const Toolbar& bar, Canvas& canvas) {
    Rect b = bar.bounds();
    drawBarBackground(canvas, b, nullptr, bar.barTintColor(), nullptr, Hairline::top);
    const auto& items = bar.items();
    if (items.empty()) return;
    double used = 0;
    int flexible = 0;
    for (const auto& item : items) {
        // Flexible spaces are counted, not measured, as their width depends on what the other
        // items use. A fixed space adds its set width like an ordinary item.
        if (item->systemItem() == BarButtonSystemItem::flexibleSpace) {
            ++flexible;
        } else {
            used += itemWidth(*item);
        }
    }
    double gap = 8, margin = 12;
    // Gaps run between neighbours, spaces included. A bar 320 wide with two items of 40 and a
    // flexible space between them has 320 - 24 - 80 - 16 = 200 to give to that space.
    double spare = b.width() - 2 * margin - used - gap * double(items.size() - 1);
    // When the items are too wide together, the spaces shrink to nothing and the row runs past the
    // trailing margin.
    double share = flexible > 0 ? std::max(0.0, spare / flexible) : 0;
    double x = b.minX() + margin;
    Color tint = bar.tintColor();
    // In a taller bar the items keep to its top 44 points instead of being centred in the full
    // height.
    double height = std::min(b.height(), 44.0);
    BarMirror mirror{rightToLeft(bar), b};
    for (const auto& item : items) {
        double w = item->systemItem() == BarButtonSystemItem::flexibleSpace ? share : itemWidth(*item);
        // `x` stays in leading-edge coordinates throughout; only the finished slot is mirrored.
        Rect slot = mirror(Rect{x, b.minY(), w, height});
        if (auto custom = item->customView()) {
            // A custom view that is already a subview of the bar is left to the drawing of
            // subviews; painting it here as well would show it twice.
            if (custom->superview() != &bar) {
                Size s = custom->bounds().size;
                drawDetached(*custom, canvas, Point{slot.minX(), slot.midY() - s.height / 2});
            }
        } else if (!isSpace(*item)) {
            drawItem(*item, canvas, slot, tint);
        }
        x += w + gap;
    }
}

// How far a bar at the top of the safe area reaches up behind the status bar, as the platform
// extends its background there.
double reachUnderStatusBar(const View& bar) {
    Window* window = bar.window();
    if (!window) return 0;
    // Converted to window coordinates, so that it can be compared with the window's safe area
    // inset.
    double top = bar.convertPointTo(bar.bounds().origin, nullptr).y;
    double inset = window->windowSafeAreaInsets().top;
    // With an inset of 20, a bar at y 20 reaches up by 20, while one at 64 or at 0 gets nothing.
    // The half point allows for rounding in the layout.
    return top > 0 && top <= inset + 0.5 ? top : 0;
}

}  // namespace

// The steps depend on their order, as `left` and `right` close in on the middle: first the items
// at the right, then those at the left or the back button, and last the title in what remains.
// Without a top item the layout comes back empty.
NavigationBarLayout navigationBarLayout(const NavigationBar& bar) {
    NavigationBarLayout layout;
    NavigationItem* top = bar.topItem();
    if (!top) return layout;
    Rect b = bar.bounds();
    double h = b.height();
    // Laid out as if left to right, from the leading edge ("left": the left items and the back
    // button) to the trailing one, and mirrored in a right-to-left bar.
    const BarMirror mirror{rightToLeft(bar), b};
    layout.rightToLeft = mirror.rtl;
    double left = b.minX() + 8, right = b.maxX() - 8;
    // The bar lays the custom views of its items out first, from each side.
    for (const auto& item : top->leftBarButtonItems()) {
        if (auto v = item->customView()) left += v->frame().width() + 8;
    }
    for (const auto& item : top->rightBarButtonItems()) {
        if (auto v = item->customView()) right -= v->frame().width() + 8;
    }
    // A row of items from `start` in `direction`, up to `limit`; the items with custom views
    // take their slot but are drawn as subviews.
    auto row = [&](const std::vector<std::shared_ptr<BarButtonItem>>& items, double start, int direction, double limit) {
        double x = start;
        for (const auto& item : items) {
            double w = itemWidth(*item);
            Rect slot{direction > 0 ? x : x - w, 0, w, h};
            // Stops at the first item that does not fit, so those after it are dropped as well,
            // even narrower ones.
            if (direction > 0 ? slot.maxX() > limit : slot.minX() < limit) break;
            // The layout borrows the item by plain pointer, so it must not be used after the bar
            // has let go of its items.
            if (!item->customView()) layout.items.push_back({item.get(), mirror(slot)});
            x += direction * (w + 8);
        }
        return x;
    };
    // The trailing items go first and may come within a third of the bar's width of its leading
    // edge; in a bar from 0 to 320 that limit is about 107. The leading items get what this row
    // leaves.
    right = row(top->rightBarButtonItems(), right, -1, b.minX() + b.width() / 3);
    if (!top->leftBarButtonItems().empty()) left = row(top->leftBarButtonItems(), left, +1, right);
    // A title view takes the place of the text title, so the text then gets no frame.
    const bool hasTitle = !top->titleView() && top->title() && !top->title()->empty();
    const TitleTextAttributes& attributes = bar.titleTextAttributes();
    layout.titleFont = attributes.font.value_or(Font::boldSystemFont(17));
    double w = hasTitle ? textWidth(*top->title(), layout.titleFont) : 0;
    // Left items replace the back button: it is laid out only when there are none.
    if (top->leftBarButtonItems().empty()) {
        if (auto back = bar.backButtonTitle()) {
            NavigationBarLayout::BackButton button;
            // The chevron is drawn 20 high, so it reaches 6 to either side of this point. With
            // `left` at 8 it spans 8 to 20, and the back title starts at 27.
            button.chevron = mirror(Point{left + 6, b.midY()});
            // The back title gives way to a centred title: the previous screen's title when it
            // fits beside it, else "Back", else the chevron alone.
            double start = left + 19;
            double titleLeft = hasTitle ? b.midX() - std::min(w, right - left) / 2 - 12 : right;
            // Limited both by a third of the bar and by the centred title. In a bar 320 wide with
            // a title of 100, the title's side ends at 160 - 50 - 12 = 98, below the third at
            // about 107, so a back title starting at 27 has 71 points.
            double room = std::max(0.0, std::min(b.width() / 3, titleLeft) - start);
            std::string text = *back;
            if (textWidth(text, button.font) > room) text = "Back";
            // Measures again because `text` may have just become "Back"; if that is too wide as
            // well, the chevron stands alone.
            if (textWidth(text, button.font) > room) text.clear();
            double backWidth = text.empty() ? 0 : textWidth(text, button.font);
            button.title = text;
            button.titleFrame = mirror(Rect{start, 0, backWidth, h});
            // What takes a finger: the chevron and the title, with the bar's margin before them.
            button.frame = mirror(Rect{b.minX(), 0, start + backWidth - b.minX() + 4, h});
            layout.back = std::move(button);
            // The title must clear the back button, so the left limit moves past it.
            left = start + backWidth + 8;
        }
    }
    // An unset `titleFrame` tells the drawing code that there is no title to paint.
    if (!hasTitle) return layout;
    // Centred in the bar when it fits between the items, else centred between them.
    double room = std::max(0.0, right - left - 8);
    // `room` leaves out 4 points on both sides, the same margins the two tests below enforce, so a
    // title that has room can satisfy both. With left 70, right 312 and a width of 200, centring
    // gives 60, which is moved to 74.
    w = std::min(w, room);
    double x = b.midX() - w / 2;
    if (x < left + 4) x = left + 4;
    if (x + w > right - 4) x = right - 4 - w;
    layout.titleFrame = mirror(Rect{x, 0, w, h});
    return layout;
}

namespace {

void drawNavigationBar(const NavigationBar& bar, Canvas& canvas) {
    Rect b = bar.bounds();
    double above = reachUnderStatusBar(bar);
    // The background grows upwards by `above`, outside the bar's bounds, while its bottom edge and
    // hairline stay in place.
    drawBarBackground(canvas, Rect{b.minX(), b.minY() - above, b.width(), b.height() + above}, bar.backgroundImage(),
                      bar.barTintColor(), bar.shadowImage(), Hairline::bottom);
    NavigationItem* top = bar.topItem();
    // The background is already painted by now, so a bar without items still looks like a bar.
    if (!top) return;
    Color tint = bar.tintColor();
    const NavigationBarLayout layout = navigationBarLayout(bar);
    for (const auto& slot : layout.items) drawItem(*slot.item, canvas, slot.frame, tint);
    if (layout.back) {
        drawChevron(canvas, layout.back->chevron, 20, tint, 3, layout.rightToLeft ? Pointing::right : Pointing::left);
        if (!layout.back->title.empty()) drawLine(canvas, layout.back->title, layout.back->font, tint, layout.back->titleFrame);
    }
    if (!layout.titleFrame) return;
    Color color = bar.titleTextAttributes().foregroundColor.value_or(Color::black());
    // The title can be dereferenced here because the layout sets `titleFrame` only when there is
    // one and it is not empty.
    drawLine(canvas, *top->title(), layout.titleFont, color, *layout.titleFrame, TextAlignment::center);
}

void drawTabBar(const TabBar& bar, Canvas& canvas) {
    Rect b = bar.bounds();
    drawBarBackground(canvas, b, bar.backgroundImage(), bar.barTintColor(), bar.shadowImage(), Hairline::top);
    std::vector<TabBarItem*> items = bar.items();
    TabBarItem* selected = bar.selectedItem();
    Color selectedTint = bar.tintColor();
    Color otherTint = bar.unselectedItemTintColor().value_or(kUnselectedTab);
    Font font = Font::systemFont(10);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TabBarItem& item = *items[i];
        bool isSelected = &item == selected;
        Rect f = bar.itemFrame(i);
        if (isSelected && bar.selectionIndicatorImage()) canvas.drawImage(*bar.selectionIndicatorImage(), f);
        Color color = isSelected ? selectedTint : otherTint;
        if (!item.isEnabled()) color = color.withAlpha(color.alpha * 0.35);
        // A selected item without its own selected image keeps the normal one, in the selected
        // colour.
        auto image = isSelected && item.selectedImage() ? item.selectedImage() : item.image();
        bool titled = !item.title().empty();
        Rect imageRect{f.midX(), f.minY() + 6, 0, 0};
        if (image) {
            Size s = imageSizeInBar(*image);
            // With a title the image is centred in a band of 30 points starting 4 from the top, so
            // one 28 high begins at 5. The title follows at 34, where the band ends. Alone, the
            // image is centred in the full height.
            double top = titled ? f.minY() + 4 + (30 - s.height) / 2 : f.midY() - s.height / 2;
            imageRect = Rect{f.midX() - s.width / 2, top, s.width, s.height};
            canvas.drawImage(*tinted(image, color), imageRect);
        }
        if (titled) {
            double y = image ? f.minY() + 34 : f.minY();
            double height = image ? font.lineHeight() : f.height();
            drawLine(canvas, item.title(), font, color, Rect{f.minX() + 2, y, f.width() - 4, height}, TextAlignment::center);
        }
        if (auto badge = item.badgeValue()) {
            Font badgeFont = Font::systemFont(13);
            // An empty badge string still shows, as a dot of 10 points. Text gets 5 points on both
            // sides but at least 18 in all, so a single narrow digit sits in a circle instead of
            // an upright oval.
            double w = badge->empty() ? 10 : std::max(18.0, textWidth(*badge, badgeFont) + 10);
            double h = badge->empty() ? 10 : 18;
            // At the image's top trailing corner.
            Rect pill{image ? imageRect.maxX() - 6 : f.midX() + 8, f.minY() + 2, w, h};
            // Mirrors the overlap with the image's corner. For an image from 30 to 58 and a badge
            // 18 wide, the pill starts at 52 left to right, and at 30 + 6 - 18 = 18 right to left;
            // both overlap the image by 6.
            if (rightToLeft(bar)) pill.origin.x = (image ? imageRect.minX() + 6 : f.midX() - 8) - w;
            fill(canvas, Path::roundedRect(pill, h / 2), kBadge);
            drawLine(canvas, *badge, badgeFont, Color::white(1), pill, TextAlignment::center);
        }
    }
}

}  // namespace

// Draws one line of text centred in the height of `rect`, with `alignment` placing it across the
// width. An empty text or rectangle draws nothing, which callers rely on for untitled segments and
// empty badges.
void drawLine(Canvas& canvas, const std::string& text, const Font& font, const Color& color, const Rect& rect,
              TextAlignment alignment) {
    if (text.empty() || rect.isEmpty()) return;
    TextLayoutOptions options;
    options.width = rect.width();
    options.numberOfLines = 1;
    options.alignment = alignment;
    TextLayout layout(text, font, options);
    // Text taller than the rectangle gives a negative offset and sticks out equally above and
    // below.
    canvas.drawText(layout, Point{rect.minX(), rect.minY() + (rect.height() - layout.size().height) / 2}, color);
}

// The casts also match subclasses, so a custom button draws as a button, and the first match wins.
// A new kind derived from one listed here must be tested before its base.
void drawKindContent(const View& view, Canvas& canvas) {
    if (auto* label = dynamic_cast<const Label*>(&view)) return drawLabel(*label, canvas);
    if (auto* image = dynamic_cast<const ImageView*>(&view)) return drawImageView(*image, canvas);
    if (auto* cell = dynamic_cast<const TableViewCell*>(&view)) return drawCell(*cell, canvas);
    if (auto* control = dynamic_cast<const Control*>(&view)) {
        if (auto* button = dynamic_cast<const Button*>(control)) return drawButton(*button, canvas);
        if (auto* field = dynamic_cast<const TextField*>(control)) return drawTextField(*field, canvas);
        if (auto* toggle = dynamic_cast<const Switch*>(control)) return drawSwitch(*toggle, canvas);
        if (auto* segments = dynamic_cast<const SegmentedControl*>(control)) return drawSegmentedControl(*segments, canvas);
        if (auto* pages = dynamic_cast<const PageControl*>(control)) return drawPageControl(*pages, canvas);
        // A control of another class draws nothing here; returning skips the remaining tests,
        // which are for views that are not controls.
        return;
    }
    if (auto* text = dynamic_cast<const TextView*>(&view)) return drawTextView(*text, canvas);
    if (auto* spinner = dynamic_cast<const ActivityIndicatorView*>(&view)) return drawActivityIndicator(*spinner, canvas);
    if (auto* toolbar = dynamic_cast<const Toolbar*>(&view)) return drawToolbar(*toolbar, canvas);
    if (auto* navigation = dynamic_cast<const NavigationBar*>(&view)) return drawNavigationBar(*navigation, canvas);
    if (auto* tabs = dynamic_cast<const TabBar*>(&view)) return drawTabBar(*tabs, canvas);
}

// Must run after the table's cells have been drawn, or they would cover the separators. Tables
// have no branch in `drawKindContent`, so this is their whole part here.
void drawKindOverlay(const View& view, Canvas& canvas) {
    if (auto* table = dynamic_cast<const TableView*>(&view)) drawTableSeparators(*table, canvas);
}

}  // namespace platform::rendering
