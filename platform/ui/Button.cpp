/*
 * Resolves titles, colours and images for the current control state and pushes them to a label and
 * an image view that are made on demand. The content setters and the state overrides end in
 * `refreshContent`, which updates and hides or shows these subviews and then asks for layout.
 * Layout and sizing both measure through `titleSize` and `imageSize`, which count a missing or
 * hidden subview as zero, so a part without content takes no room.
 */
#include "platform/ui/Button.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

Button::Button() : Button(ButtonType::custom, Rect{}) {}

Button::Button(Rect frame) : Button(ButtonType::custom, frame) {}

Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type) {}

template <class Map>
auto Button::lookup(const Map& map, ControlState state) -> typename Map::mapped_type {
    // Keys are the raw state bits. Highlighted and selected is 1 | 4 = 5, so the search tries 5,
    // then 1, skips disabled, then tries 4 and at last 0 for normal. Pairs inside a triple are not
    // tried: 7 goes straight to 1, 2 and 4.
    auto found = map.find(key(state));
    if (found != map.end()) return found->second;
    // A combined state falls back to its parts, highlighted and disabled before selected.
    for (ControlState part : {ControlState::highlighted, ControlState::disabled, ControlState::selected}) {
        if ((key(state) & key(part)) == 0) continue;
        found = map.find(key(part));
        if (found != map.end()) return found->second;
    }
    found = map.find(key(ControlState::normal));
    if (found != map.end()) return found->second;
    // For the image maps this is a null pointer, which callers read as "no image".
    return {};
}

// Searches in the order of `lookup`, but ends in nullopt. `lookup` returns the mapped type itself,
// so a missing title would come back as an empty string and look like one that was set.
std::optional<std::string> Button::titleForState(ControlState state) const {
    auto found = titles_.find(key(state));
    if (found != titles_.end()) return found->second;
    for (ControlState part : {ControlState::highlighted, ControlState::disabled, ControlState::selected}) {
        if ((key(state) & key(part)) == 0) continue;
        found = titles_.find(key(part));
        if (found != titles_.end()) return found->second;
    }
    found = titles_.find(key(ControlState::normal));
    if (found != titles_.end()) return found->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    if (title) {
        titles_[key(state)] = std::move(*title);
    } else {
        // Erasing lets the state fall back again. An empty string would stay in the map and stop
        // the fallback, giving this state a blank title.
        titles_.erase(key(state));
    }
    refreshContent();
}

std::optional<Color> Button::titleColorForState(ControlState state) const {
    auto found = titleColors_.find(key(state));
    if (found != titleColors_.end()) return found->second;
    for (ControlState part : {ControlState::highlighted, ControlState::disabled, ControlState::selected}) {
        if ((key(state) & key(part)) == 0) continue;
        found = titleColors_.find(key(part));
        if (found != titleColors_.end()) return found->second;
    }
    found = titleColors_.find(key(ControlState::normal));
    if (found != titleColors_.end()) return found->second;
    return std::nullopt;
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
    if (color) {
        titleColors_[key(state)] = *color;
    } else {
        titleColors_.erase(key(state));
    }
    refreshContent();
}

Color Button::currentTitleColor() const {
    // A colour found by fallback counts too: once normal has a colour, a disabled system button
    // uses that colour and not the grey below.
    if (auto c = titleColorForState(state())) return *c;
    // A system button shows its tint; a custom one white, as the platform does.
    if (type_ == ButtonType::system) return isEnabled() ? tintColor() : Color::white(0.5, 0.5);
    return Color::white(1);
}

std::shared_ptr<const Image> Button::imageForState(ControlState state) const { return lookup(images_, state); }

void Button::setImage(std::shared_ptr<const Image> image, ControlState state) {
    if (image) {
        images_[key(state)] = std::move(image);
    } else {
        images_.erase(key(state));
    }
    refreshContent();
}

std::shared_ptr<const Image> Button::backgroundImageForState(ControlState state) const {
    return lookup(backgroundImages_, state);
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, ControlState state) {
    if (image) {
        backgroundImages_[key(state)] = std::move(image);
    } else {
        backgroundImages_.erase(key(state));
    }
    refreshContent();
}

void Button::setFont(Font font) {
    // Makes the label if there is none yet, so a font set before the title is kept for it. The
    // label stays hidden until there is text.
    titleLabel()->setFont(std::move(font));
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

Label* Button::titleLabel() {
    if (!titleLabel_) {
        // The member must be set before `refreshContent` runs, since that method calls back here
        // while a title exists without a label; the other order would recurse without end.
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setTextAlignment(TextAlignment::center);
        titleLabel_->setFont(Font::systemFont(type_ == ButtonType::system ? 15 : 18));
        addSubview(titleLabel_);
        refreshContent();
    }
    return titleLabel_.get();
}

ImageView* Button::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        addSubview(imageView_);
        refreshContent();
    }
    return imageView_.get();
}

void Button::refreshContent() {
    std::optional<std::string> title = currentTitle();
    if (title && !titleLabel_) {
        titleLabel();
        // `titleLabel()` has already run this whole method again with the label in place, so the
        // content, the image included, is up to date and going on would only repeat the work. The
        // image branch below returns for the same reason.
        return;
    }
    if (titleLabel_) {
        titleLabel_->setText(title.value_or(""));
        titleLabel_->setTextColor(currentTitleColor());
        // The hidden flag also steers measuring: `titleSize` gives zero for a hidden label, which
        // leaves the image centred alone.
        titleLabel_->setHidden(!title || title->empty());
    }
    auto image = currentImage();
    if (image && !imageView_) {
        imageView();
        return;
    }
    if (imageView_) {
        imageView_->setImage(image);
        imageView_->setHidden(!image);
    }
    setNeedsLayout();
    changed();
}

void Button::setEnabled(bool enabled) {
    // The base class must store the flag first, because `refreshContent` picks its content by
    // `state()`. The same order holds in the two overrides below.
    Control::setEnabled(enabled);
    refreshContent();
}

void Button::setHighlighted(bool highlighted) {
    Control::setHighlighted(highlighted);
    refreshContent();
}

void Button::setSelected(bool selected) {
    Control::setSelected(selected);
    refreshContent();
}

Size Button::titleSize() const {
    if (!titleLabel_ || titleLabel_->isHidden()) return {0, 0};
    return titleLabel_->sizeThatFits({0, 0});
}

Size Button::imageSize() const {
    if (!imageView_ || imageView_->isHidden()) return {0, 0};
    return imageSizeInPoints(imageView_->image().get());
}

void Button::layoutSubviews() {
    Rect content = bounds().insetBy(contentInsets_);
    Size t = titleSize();
    Size i = imageSize();
    double total = t.width + i.width;
    // Image and title are centred as one block. With a content width of 100, an image of 20 and a
    // title of 40, the block starts 20 in: the image lies at 20 and the title at 40, or from right
    // to left the title at 20 and the image at 60. A block wider than the content sticks out
    // equally on both sides.
    double x = content.minX() + (content.width() - total) / 2;
    bool rtl = effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
    Rect imageRect{x, content.minY() + (content.height() - i.height) / 2, i.width, i.height};
    Rect titleRect{x + i.width, content.minY() + (content.height() - t.height) / 2, t.width, t.height};
    if (rtl) {
        titleRect.origin.x = x;
        imageRect.origin.x = x + t.width;
    }
    // The insets are applied after both parts are placed, so those of one part do not move the
    // other.
    if (imageView_) imageView_->setFrame(imageRect.insetBy(imageInsets_));
    if (titleLabel_) titleLabel_->setFrame(titleRect.insetBy(titleInsets_));
}

Size Button::sizeThatFits(Size) const {
    Size t = titleSize();
    Size i = imageSize();
    double w = t.width + i.width + contentInsets_.left + contentInsets_.right + titleInsets_.left + titleInsets_.right;
    double h = std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom;
    // A system button with a title is never lower than the platform's 30 points.
    if (type_ == ButtonType::system && t.height > 0) h = std::max(h, 30.0);
    // Rounded up to whole points, so a width of 40.2 becomes 41 and the content is not squeezed.
    return {std::ceil(w), std::ceil(h)};
}

Size Button::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

}  // namespace platform
