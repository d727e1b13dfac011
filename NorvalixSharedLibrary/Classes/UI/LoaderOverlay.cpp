/*
 * Builds a translucent veil with a turning spinner and adds it above the root's present subviews,
 * handing the veil back for the caller to show and hide.
 */
#include "Classes/UI/LoaderOverlay.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "platform/ui/SimpleControls.hpp"

namespace norvalix {

std::shared_ptr<platform::View> addLoaderOverlay(platform::NibContext& nib, platform::View& root) {
    using platform::AutoresizingMask;
    auto loader = nib.make<platform::View>();
    loader->setFrame(root.bounds());
    loader->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    loader->setBackgroundColor(platform::Color::white(1, 0.7));
    auto spinner = nib.make<platform::ActivityIndicatorView>();
    spinner->setActivityIndicatorViewStyle(platform::ActivityIndicatorViewStyle::whiteLarge);
    spinner->setColor(colorFrom("#e02342"));
    // Half of 37 is 18.5, rounded up to 19: in a 320-wide root x is 141.
    spinner->setFrame({root.bounds().size.width / 2 - 19, root.bounds().size.height / 2 - 19, 37, 37});
    // With all four margins flexible the spinner stays central when the veil is resized.
    spinner->setAutoresizingMask(AutoresizingMask::flexibleLeftMargin | AutoresizingMask::flexibleRightMargin |
                                 AutoresizingMask::flexibleTopMargin | AutoresizingMask::flexibleBottomMargin);
    spinner->startAnimating();
    loader->addSubview(spinner);
    root.addSubview(loader);
    return loader;
}

}  // namespace norvalix
