#pragma once
// The storyboard "Main": its initial scene is a navigation controller whose first screen is a
// plain screen with the app's name. The main container replaces the scene when it exists.
//
// Thread: main queue only.
#include "platform/ui/ViewController.hpp"

namespace norvalix {

// The plain first screen of the storyboard "Main".
class FirstScreenViewController final : public platform::ViewController {
public:
    void viewDidLoad() override;
    // The label that shows the app's name.
    platform::View* nameLabel() const { return nameLabel_.get(); }

private:
    std::shared_ptr<platform::View> nameLabel_;
};

// Registers "Main" unless a storyboard of that name is registered already.
void registerMainStoryboardIfNeeded();

}  // namespace norvalix
