#pragma once
// The detail column's placeholder while no solution is shown: the storyboard "Main"'s scene
// "BlankSolution", a white screen with the app's logo in its middle.
//
// Thread: main queue only.
#include "platform/ui/ViewController.hpp"

namespace norvalix {

class BlankSolutionViewController final : public platform::ViewController {
public:
    void viewDidLoad() override;
};

}  // namespace norvalix
