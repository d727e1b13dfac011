// The sign-in screen drawn by the renderer in both modes, as a person sees it. Set
// NORVALIX_LOGIN_PICTURES to a folder to keep the two pictures ("LoginView-signup.png",
// "LoginView-signin.png").
#include "tests/library/UI/LoginScreenFixture.hpp"
#include "tests/platform/ui/RendererPixels.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "platform/ui/Renderer.hpp"

#include <cstdlib>
#include <filesystem>

namespace {

using logintests::LoginScreenFixture;
using renderertest::inkBox;

// Draws the whole window of a pushed sign-in screen and checks pixels against the places the live
// views report. The views supply the rectangles and the picture supplies the colours, so each
// rectangle must be read while the layout that was drawn still stands.
class LoginViewPictureTest : public LoginScreenFixture {
protected:
    platform::Image render(const std::string& name) {
        // Layout is brought up to date first, so the frames read after this call match the
        // picture.
        ui.window().layoutIfNeeded();
        platform::Image image = renderertest::picture(ui.window(), 1);
        if (const char* folder = std::getenv("NORVALIX_LOGIN_PICTURES")) {
            platform::writePNG(image, (std::filesystem::path(folder) / ("LoginView-" + name + ".png")).string());
        }
        return image;
    }
    // Gives a view's bounds in window coordinates, which the checks use directly as positions in
    // the picture of that window.
    static platform::Rect inWindow(const platform::View& view) { return view.convertRectTo(view.bounds(), nullptr); }
};

TEST_F(LoginViewPictureTest, SignUpShowsTheNameRowsAndSignInTheForgotPasswordRowInstead) {
    auto screen = pushLogin("Save");
    const platform::Color background = norvalix::colorFrom("#f2f2f2");
    platform::Image signUp = render("signup");
    platform::Rect firstName = inWindow(*screen->firstNameTxtFld);
    platform::Rect forget = inWindow(*screen->forgetLbl);
    // A collapsed name row has no height, and sampling the middle of an empty rectangle would
    // prove nothing about the field.
    ASSERT_GT(firstName.height(), 0);
    EXPECT_TRUE(renderertest::near(renderertest::at(signUp, firstName.midX(), firstName.midY()), platform::Color::white(1)))
        << "the first-name field is drawn";
    EXPECT_TRUE(inkBox(signUp, platform::Color::white(1), inWindow(*screen->firstNameLbl)).has_value() ||
                inkBox(signUp, background, inWindow(*screen->firstNameLbl)).has_value())
        << "its caption has ink";
    EXPECT_FALSE(inkBox(signUp, background, forget)) << "the forgot-password text is transparent";
    auto submitInk = inkBox(signUp, norvalix::colorFrom("#e02342"), inWindow(*screen->createOrLoginBtn));
    ASSERT_TRUE(submitInk) << "the submit title is drawn on the red button";

    platform::uitest::tap(*screen->signInOrCreateBtn);
    settle();
    platform::Image signIn = render("signin");
    EXPECT_EQ(screen->firstNameTxtFld->superview()->frame().size.height, 0);
    platform::Rect email = inWindow(*screen->emailTxtFld);
    // firstName still holds the place measured before the switch, so this compares the new layout
    // with the old one.
    EXPECT_LT(email.minY(), firstName.minY() + 1) << "the e-mail row moved up into the names' place";
    // Measured again because the rows moved; the rectangle taken for the sign-up picture no longer
    // fits this one.
    platform::Rect forgetNow = inWindow(*screen->forgetLbl);
    auto forgetInk = inkBox(signIn, background, forgetNow);
    ASSERT_TRUE(forgetInk) << "the forgot-password text shows";
    EXPECT_TRUE(renderertest::contains(forgetNow, *forgetInk));
}

}  // namespace
