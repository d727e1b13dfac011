/*
 * Dresses the navigation bar in one of two looks, main or pop-up, and fills its title view. The
 * two setup functions share one path: find the navigation controller, colour its bar, then put a
 * custom left button on the screen when the stack holds at least two controllers. That button
 * sends an action by name to the screen, so the action is registered on the screen when the button
 * is made. Colours go to the bar of the navigation controller, while the title view and left
 * button belong to the screen's own navigation item.
 */
#include "Classes/Utils/NavigationBarExtensions.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/graphics/Image.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"

#include <memory>

namespace norvalix {

namespace {

constexpr const char* mainBarColor = "#DE2745";
constexpr const char* popupTintColor = "#4f4f4f";

// The left buttons send "popCurrentViewController" to any screen: a screen whose class defines no
// action of that name gets this one.
void givePopAction(platform::ViewController& receiver) {
    // The action captures a plain pointer, so it does not keep the screen alive; it must run only
    // while the screen exists.
    platform::ViewController* screen = &receiver;
    receiver.addAction(popCurrentViewControllerAction,
                       [screen](platform::Responder*) { popCurrentViewController(*screen); });
}

std::shared_ptr<platform::BarButtonItem> makeLeftButton(platform::ViewController& receiver, const std::string& imageName) {
    givePopAction(receiver);
    return std::make_shared<platform::BarButtonItem>(bundleImage(imageName), platform::BarButtonItemStyle::plain,
                                                     &receiver, popCurrentViewControllerAction);
}

void styleBar(platform::ViewController& receiver, platform::NavigationController& navigation,
              const platform::Color& barTint, const platform::Color& tint) {
    auto& bar = navigation.navigationBar();
    bar.setBarTintColor(barTint);
    bar.setTintColor(tint);
    bar.setTranslucent(false);
    // Only a title view that is already set gets the tint. putHeader colours its label itself, so
    // title text has the right colour whichever of the two runs first.
    if (auto titleView = receiver.navigationItem().titleView()) titleView->setTintColor(tint);
}

void putHeader(platform::ViewController& receiver, const std::optional<std::string>& title, const platform::Color& color) {
    if (!title) {
        receiver.navigationItem().setTitleView(std::make_shared<platform::ImageView>(bundleImage("logo.png")));
        return;
    }
    auto label = std::make_shared<platform::Label>();
    label->setText(*title);
    label->setFont(withTraits(platform::Font::preferredFont(platform::TextStyle::title2), {platform::FontTraits::bold}));
    label->setTextColor(color);
    label->sizeToFit();
    receiver.navigationItem().setTitleView(label);
}

}  // namespace

void setupNavigationControllerHeader(platform::ViewController& receiver) {
    platform::NavigationController* navigation = receiver.navigationController();
    if (!navigation) return;
    styleBar(receiver, *navigation, colorFrom(mainBarColor), platform::Color::white(1));
    // The colours apply to a root screen too; with one controller in the stack there is nothing to
    // pop, so the left item stays as it was.
    if (navigation->viewControllers().size() < 2) return;
    auto& item = receiver.navigationItem();
    auto back = makeLeftButton(receiver, "BackBtn");
    // A right-to-left bar puts the button on the right, so its arrow points right.
    back->setImage(platform::imageFlippedForLayoutDirection(
        back->image(), navigation->navigationBar().effectiveUserInterfaceLayoutDirection()));
    item.setLeftBarButtonItem(back);
    item.setHidesBackButton(true);
}

void setupNavigationControllerHeaderPopup(platform::ViewController& receiver) {
    platform::NavigationController* navigation = receiver.navigationController();
    if (!navigation) return;
    styleBar(receiver, *navigation, platform::Color::white(1), colorFrom(popupTintColor));
    setBackButtonPopup(receiver);
}

void setBackButtonPopup(platform::ViewController& receiver) {
    platform::NavigationController* navigation = receiver.navigationController();
    // Repeats the check for a navigation controller because screens may also call this function
    // directly, without the pop-up setup.
    if (!navigation || navigation->viewControllers().size() < 2) return;
    auto close = makeLeftButton(receiver, "ic_close_white.png");
    close->setIsAccessibilityElement(true);
    // The key itself: assistive technology reads it as the platform gives it.
    close->setAccessibilityLabel("CLOSE_POPUP");
    auto& item = receiver.navigationItem();
    item.setLeftBarButtonItem(close);
    item.setHidesBackButton(true);
}

void setHeader(platform::ViewController& receiver, const std::optional<std::string>& title) {
    putHeader(receiver, title, platform::Color::white(1));
}

void setHeaderPopup(platform::ViewController& receiver, const std::optional<std::string>& title) {
    putHeader(receiver, title, colorFrom(popupTintColor));
}

// Call this after the setup function that makes the left button: before it there may be no item to
// redirect, and a later setup installs a fresh button with the default pop action.
void replaceBackButtonAction(platform::ViewController& receiver, platform::Responder* target, const std::string& selector) {
    auto left = receiver.navigationItem().leftBarButtonItem();
    if (!left) return;
    if (auto button = std::dynamic_pointer_cast<platform::Button>(left->customView())) {
        // Null target and empty selector stand for every target; without this step the earlier
        // action would still fire along with the new one.
        button->removeTarget(nullptr, "", platform::ControlEvents::touchUpInside);
        button->addTarget(target, selector, platform::ControlEvents::touchUpInside);
        return;
    }
    left->setTarget(target);
    left->setAction(selector);
}

void popCurrentViewController(platform::ViewController& receiver) {
    if (platform::NavigationController* navigation = receiver.navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

}  // namespace norvalix
