#pragma once
// How every screen reports an outcome, asks for a confirmation and shows progress: a message as a
// toast or as an alert, a prompt with one destructive choice, two full-screen activity
// indicators, and a soft shadow along the bottom edge of a screen. Each works on the controller on
// display (the receiver) and keeps no state of its own between calls. The texts given are shown
// as they are (callers localise them); the fixed button titles and the alert title come from the
// library's resource bundle ("COMMON_OK", "COMMON_CANCEL", "COMMON_ALERT").
//
// Thread: main queue only.
//
//   norvalix::showMessage(*this, Localize("PASSWORD_CHANGED", NorvalixUIBundle(), ""), false, false,
//                         [this] { popCurrentViewController(*this); });
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/ViewController.hpp"

#include <functional>
#include <memory>
#include <string>

namespace norvalix {

// Toast mode: the message as a toast on the receiver's view for 2.5 seconds at its centre, with
// no title or image and the shared default style; the failure flag and the completion play no
// part (the completion is never called). Alert mode: an alert with the message, titled
// "COMMON_ALERT" only when `isFailure`, with one "COMMON_OK" action that closes it and then calls
// the completion, presented animated.
void showMessage(platform::ViewController& receiver, const std::string& message, bool toast, bool isFailure,
                 std::function<void()> completion = {});

// An alert with the message and two actions: first the destructive `destructiveLabel`, which calls
// `onDestructiveClick`, then "COMMON_CANCEL", which calls `onCancelClick` when one is given.
void showPrompt(platform::ViewController& receiver, const std::string& message, const std::string& destructiveLabel,
                std::function<void()> onDestructiveClick, std::function<void()> onCancelClick = {});

// A large white activity indicator on top of the receiver's view, covering it (pinned to its top,
// left and right edges and its bottom margin) on black at 30 % opacity. Not started: hidden until
// the caller starts it, and hidden again when it is stopped.
std::shared_ptr<platform::ActivityIndicatorView> createActivityIndicator(platform::ViewController& receiver);
// The same on a clear background, with the spinner in "#DC3F59".
std::shared_ptr<platform::ActivityIndicatorView> createClearActivityIndicator(platform::ViewController& receiver);

// An inner shadow along the bottom edge of the receiver's view, over the whole screen and letting
// every touch through; nothing when the view already has one as a direct subview.
void addBottomEdgeShadow(platform::ViewController& receiver);

}  // namespace norvalix
