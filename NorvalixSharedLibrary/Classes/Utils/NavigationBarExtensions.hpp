#pragma once
// The two looks of the navigation bar that every screen in a navigation controller shares, and
// the title or logo in the bar:
// - the main look: a red bar ("#DE2745") with white items and a back arrow ("BackBtn");
// - the pop-up look, for editors shown over another screen: a white bar with grey ("#4f4f4f")
//   items and a close cross ("ic_close_white.png", an accessibility element "CLOSE_POPUP").
// The left button appears only when the stack holds at least two controllers; it sends the action
// "popCurrentViewController" to the receiver, which pops it. A screen may take that action over
// with `replaceBackButtonAction`. Images come by name from the library's resource bundle.
//
// Thread: main queue only.
//
//   void viewDidLoad() override { norvalix::setupNavigationControllerHeader(*this); norvalix::setHeader(*this, "ACCOUNT"); }
//   norvalix::replaceBackButtonAction(*this, this, "confirmLeavePage");
#include "platform/ui/Responder.hpp"
#include "platform/ui/ViewController.hpp"

#include <optional>
#include <string>

namespace norvalix {

// The name of the action that the left buttons of both looks send to their screen.
inline constexpr const char* popCurrentViewControllerAction = "popCurrentViewController";

// The main look on the receiver's navigation bar, with the back arrow on a pushed screen (which
// then hides the platform's own back button). Nothing outside a navigation controller.
void setupNavigationControllerHeader(platform::ViewController& receiver);
// The pop-up look, then `setBackButtonPopup`. Nothing outside a navigation controller.
void setupNavigationControllerHeaderPopup(platform::ViewController& receiver);
// The close cross as the left button on a pushed screen (hiding the platform's back button);
// nothing on a root screen or outside a navigation controller.
void setBackButtonPopup(platform::ViewController& receiver);

// The title view: the logo ("logo.png") without a title, else a label of the title in the bold
// second-title font, sized to fit; white for the main look, "#4f4f4f" for the pop-up look.
void setHeader(platform::ViewController& receiver, const std::optional<std::string>& title);
void setHeaderPopup(platform::ViewController& receiver, const std::optional<std::string>& title);

// Points the left bar button at `target`'s action `selector`: a button in the item's custom view
// loses every touch-up-inside target and gets this one; otherwise the item's own target and
// action change. Nothing without a left bar button.
void replaceBackButtonAction(platform::ViewController& receiver, platform::Responder* target, const std::string& selector);

// Pops the top controller of the receiver's navigation controller, animated; nothing outside one.
void popCurrentViewController(platform::ViewController& receiver);

}  // namespace norvalix
