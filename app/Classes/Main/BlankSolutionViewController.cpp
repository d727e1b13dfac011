/*
 * Fills the view with white and puts the logo image in its centre at its natural size, once, when
 * the view loads.
 */
#include "Classes/Main/BlankSolutionViewController.hpp"

#include "Classes/Utils/Localization.hpp"

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/View.hpp"

#include <memory>

namespace norvalix {

void BlankSolutionViewController::viewDidLoad() {
    platform::View& root = *view();
    root.setBackgroundColor(platform::Color::white(1.0));
    auto logo = bundleImage("logo.png");
    // Without the image the screen simply stays white.
    if (!logo) return;
    const platform::Size size = logo->size();
    const platform::Rect bounds = root.bounds();
    // Half the leftover space goes on each side: a 200 by 100 logo in a 700 by 900 view lands at
    // 250, 400.
    auto imageView = std::make_shared<platform::ImageView>(platform::Rect{
        (bounds.size.width - size.width) / 2, (bounds.size.height - size.height) / 2, size.width, size.height});
    imageView->setImage(std::move(logo));
    // All four margins flex and the size does not, so the logo stays centred when the view is
    // resized.
    imageView->setAutoresizingMask(platform::AutoresizingMask::flexibleLeftMargin |
                                   platform::AutoresizingMask::flexibleRightMargin |
                                   platform::AutoresizingMask::flexibleTopMargin |
                                   platform::AutoresizingMask::flexibleBottomMargin);
    root.addSubview(std::move(imageView));
}

}  // namespace norvalix
