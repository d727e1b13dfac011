#pragma once
// The screen on which a user who forgot the password asks the service for a reset mail. The
// sign-in screen pushes it; it is built from the nib "ResetPasswordView" and stays open after the
// request (the user leaves with the back button). A message of the service is shown as a failure
// alert, any other failure as "OCR_NETWORK_SERVER_FAILURE"; a plain success shows nothing.
//
// Thread: main queue only. Ownership: its navigation controller. Make it with std::make_shared.
//
//   navigationController->pushViewController(std::make_shared<norvalix::ResetPasswordView>(app), true);
#include "platform/tasks/Task.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace norvalix {

class IApplication;

class ResetPasswordView : public platform::ViewController {
public:
    // Stores the application and names the nib "ResetPasswordView" (an archive cannot make it).
    explicit ResetPasswordView(IApplication& app);

    // The nib action of `resetBtn`; the task of the request, handed on unchanged after the
    // screen has shown its outcome.
    platform::Task<void> resetBtnPressed();

    // Outlets that the nib connects (all required).
    std::shared_ptr<platform::Button> resetBtn;
    std::shared_ptr<platform::Label> resetTitleLbl;
    std::shared_ptr<platform::Label> resetDescriptionLbl;
    std::shared_ptr<platform::TextField> emailTxtFld;
    std::shared_ptr<platform::View> loaderView;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    IApplication& application_;
};

}  // namespace norvalix
