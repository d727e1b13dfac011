#include "Classes/MainStoryboard.hpp"

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"

namespace norvalix {

void FirstScreenViewController::viewDidLoad() {
    setTitle("Norvalix");
    platform::View& root = *view();
    root.setBackgroundColor(platform::Color::white(1.0));
    const platform::Rect bounds = root.bounds();
    auto label = std::make_shared<platform::Label>(platform::Rect(0, bounds.size.height / 2 - 30, bounds.size.width, 60));
    label->setText("Norvalix");
    label->setFont(platform::Font::boldSystemFont(36));
    label->setTextColor(platform::Color::rgba(0.878, 0.137, 0.259));
    label->setTextAlignment(platform::TextAlignment::center);
    label->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth | platform::AutoresizingMask::flexibleTopMargin |
                               platform::AutoresizingMask::flexibleBottomMargin);
    root.addSubview(label);
    nameLabel_ = std::move(label);
}

void registerMainStoryboardIfNeeded() {
    if (platform::Storyboard::isRegistered("Main")) return;
    platform::StoryboardDefinition main;
    main.initialScene = "navigation";
    main.scene("navigation", [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<platform::NavigationController>(std::make_shared<FirstScreenViewController>());
    });
    platform::Storyboard::registerStoryboard("Main", std::move(main));
}

}  // namespace norvalix
