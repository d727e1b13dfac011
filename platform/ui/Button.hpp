#pragma once
// A button: a title, a title colour, an image and a background image per control state (a state
// without its own falls back to normal), content, title and image insets, and its title label and
// image view as subviews that it lays out. A tap sends touch-up-inside.
//
// Thread: main queue only.
//
//   auto save = platform::Button::make(platform::ButtonType::system);
//   save->setTitle("SAVE", platform::ControlState::normal);
//   save->addTarget(screen.get(), "save", platform::ControlEvents::touchUpInside);
#include "platform/graphics/Color.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;

// Raw values are the platform's.
enum class ButtonType { custom = 0, system = 1, detailDisclosure = 2, infoLight = 3, infoDark = 4, contactAdd = 5 };

class Button : public Control {
public:
    Button();
    explicit Button(Rect frame);
    explicit Button(ButtonType type, Rect frame = {});
    static std::shared_ptr<Button> make(ButtonType type) { return std::make_shared<Button>(type); }

    ButtonType buttonType() const { return type_; }

    std::optional<std::string> titleForState(ControlState state) const;
    void setTitle(std::optional<std::string> title, ControlState state);
    std::optional<Color> titleColorForState(ControlState state) const;
    void setTitleColor(std::optional<Color> color, ControlState state);
    std::shared_ptr<const Image> imageForState(ControlState state) const;
    void setImage(std::shared_ptr<const Image> image, ControlState state);
    std::shared_ptr<const Image> backgroundImageForState(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, ControlState state);

    // What the button shows in its current state.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const;
    std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<const Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The title label's font.
    const Font& font() { return titleLabel()->font(); }
    void setFont(Font font);

    // Made on first use, as subviews.
    Label* titleLabel();
    ImageView* imageView();
    Label* titleLabelIfMade() const { return titleLabel_.get(); }
    ImageView* imageViewIfMade() const { return imageView_.get(); }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets insets) { contentInsets_ = insets; setNeedsLayout(); changed(); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets insets) { titleInsets_ = insets; setNeedsLayout(); changed(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets insets) { imageInsets_ = insets; setNeedsLayout(); changed(); }
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; }

    void setEnabled(bool enabled) override;
    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;

    // Places the image and the title side by side, centred in the content rectangle (the
    // direction follows the effective layout direction).
    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;

private:
    static unsigned key(ControlState state) { return static_cast<unsigned>(state); }
    template <class Map>
    static auto lookup(const Map& map, ControlState state) -> typename Map::mapped_type;
    void refreshContent();
    Size titleSize() const;
    Size imageSize() const;

    ButtonType type_ = ButtonType::custom;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<const Image>> images_;
    std::map<unsigned, std::shared_ptr<const Image>> backgroundImages_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_{};
    EdgeInsets titleInsets_{};
    EdgeInsets imageInsets_{};
    bool adjustsImageWhenHighlighted_ = true;
};

}  // namespace platform
