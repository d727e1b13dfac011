#pragma once
// Items of the bars: `BarButtonItem` (navigation bar and toolbar buttons: title, image, system
// item, style, target-action, enabled, tint, a custom view) and `TabBarItem` (title, images, tag,
// badge). Items are not views; the bar that shows them reads their state, and a change of what it
// draws marks that bar for redrawing.
//
// Thread: main queue only. Ownership: shared; the target is held weakly with its action name.
//
//   auto back = std::make_shared<platform::BarButtonItem>(backImage, BarButtonItemStyle::plain,
//                                                          screen.get(), "popCurrentViewController");
#include "platform/graphics/Color.hpp"
#include "platform/ui/Responder.hpp"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;
class View;

enum class BarButtonItemStyle { plain = 0, bordered = 1, done = 2 };

// Raw values are the platform's.
enum class BarButtonSystemItem {
    done = 0, cancel = 1, edit = 2, save = 3, add = 4, flexibleSpace = 5, fixedSpace = 6, compose = 7,
    reply = 8, action = 9, organize = 10, bookmarks = 11, search = 12, refresh = 13, stop = 14,
    camera = 15, trash = 16, play = 17, pause = 18, rewind = 19, fastForward = 20, undo = 21, redo = 22,
};

class BarItem : public Responder {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    std::shared_ptr<const Image> image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isAccessibilityElement() const { return accessibilityElement_; }
    void setIsAccessibilityElement(bool element) { accessibilityElement_ = element; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

    // The bar that shows the item (held weakly; the last bar to show it), set by that bar.
    void setDisplayingBar(View* bar);

protected:
    // A property that the bar draws changed: the bar redraws.
    void changed() const;

private:
    WeakResponder bar_;
    std::string title_;
    std::shared_ptr<const Image> image_;
    bool enabled_ = true;
    int tag_ = 0;
    bool accessibilityElement_ = false;
    std::string accessibilityLabel_;
};

class BarButtonItem : public BarItem {
public:
    BarButtonItem() = default;
    BarButtonItem(std::string title, BarButtonItemStyle style, Responder* target, std::string action);
    BarButtonItem(std::shared_ptr<const Image> image, BarButtonItemStyle style, Responder* target, std::string action);
    BarButtonItem(BarButtonSystemItem systemItem, Responder* target, std::string action);
    explicit BarButtonItem(std::shared_ptr<View> customView);

    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style) { style_ = style; changed(); }
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    Responder* target() const { return target_.get(); }
    void setTarget(Responder* target) { target_ = target ? target->weak() : WeakResponder(); }
    const std::string& action() const { return action_; }
    void setAction(std::string action) { action_ = std::move(action); }
    std::optional<Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color) { tintColor_ = color; changed(); }
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); changed(); }
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; changed(); }

    // What a tap does: performs the action on the target (or up the first responder's chain when
    // there is no target). False when disabled or nothing performs it.
    bool sendAction();

private:
    BarButtonItemStyle style_ = BarButtonItemStyle::plain;
    std::optional<BarButtonSystemItem> systemItem_;
    WeakResponder target_;
    std::string action_;
    std::optional<Color> tintColor_;
    std::shared_ptr<View> customView_;
    double width_ = 0;
};

class TabBarItem : public BarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, std::shared_ptr<const Image> image, int tag);

    std::shared_ptr<const Image> selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<const Image> image) { selectedImage_ = std::move(image); changed(); }
    std::optional<std::string> badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> badge);

private:
    std::shared_ptr<const Image> selectedImage_;
    std::optional<std::string> badgeValue_;
};

}  // namespace platform
