#pragma once
// The loader of the sign-in and reset-password screens, as their nibs build it: a white veil at
// 70 % over the whole screen with a large red spinner, turning, in its middle. It is added to
// `root` last, so that it covers everything; the screen shows and hides it by its alpha.
//
// Thread: main queue only (it builds views).
#include "platform/ui/Nib.hpp"
#include "platform/ui/View.hpp"

#include <memory>

namespace norvalix {

std::shared_ptr<platform::View> addLoaderOverlay(platform::NibContext& nib, platform::View& root);

}  // namespace norvalix
