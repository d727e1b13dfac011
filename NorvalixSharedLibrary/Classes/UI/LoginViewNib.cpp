// The nib "LoginView": the sign-in screen's layout. From the top of a scroll view: the Facebook
// and Microsoft buttons, the first-name and last-name rows (collapsible), e-mail, password, the
// submit button, the forgot-password row and the mode switch; over everything the loader.
//
// The name rows compete between two height constraints of their container: `collapseFirstLastName`
// (height 0) and an open height, of priority 500. The screen moves the collapse constraint's
// priority between 750 (it wins: rows collapsed) and 250 (the open height wins); the form's
// layout applies the winner.
#include "Classes/UI/LoaderOverlay.hpp"
#include "Classes/UI/Settings/Controls/BoldLabel.hpp"
#include "Classes/UI/Settings/Controls/EditableField.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "platform/sdk/SocialLoginButtonView.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SimpleControls.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace norvalix {
namespace {

// Left and right inset of the rows: a form 375 wide leaves 375 - 2 * 24 = 327 for each row.
constexpr double margin = 24;
constexpr double labelHeight = 22;
constexpr double fieldHeight = 40;
constexpr double buttonHeight = 44;
// Room for both caption and field pairs as layoutNames() stacks them: 2 * (22 + 2 + 40 + 8) = 144.
// The gaps 2 and 8 are written out again there, so both places must change together.
constexpr double openNamesHeight = 2 * (labelHeight + 2 + fieldHeight + 8);
// Lies between the collapse constraint's 250 and 750. At 750 or more the rows could no longer
// collapse, and below 250 they could no longer open.
constexpr float openNamesConstraintPriority = 500;

// Stacks the rows of the form from the top and gives the scroll view its content size.
class LoginFormView final : public platform::View {
public:
    // A row of one or two views gets frames from layoutSubviews(); with another count its views
    // get none, yet its height and spacing still count.
    struct Row {
        std::vector<std::shared_ptr<platform::View>> views;  // one across the form, or two side by side
        double height = 0;
        double spacingAfter = 0;
    };

    void setRows(std::vector<Row> rows) { rows_ = std::move(rows); }
    // The names view is recognised by pointer during layout, so it must be the very object that
    // stands first in its row.
    void setNames(std::shared_ptr<platform::View> names, std::shared_ptr<platform::LayoutConstraint> collapse,
                  std::shared_ptr<platform::LayoutConstraint> open) {
        names_ = std::move(names);
        collapse_ = std::move(collapse);
        open_ = std::move(open);
    }
    void setScroller(platform::ScrollView* scroller) { scroller_ = scroller; }

    // Walks down the rows with a running y that starts at 20. With the names open the last row
    // ends at 576 and the content height is 596; collapsed, the 144 drop out and it is 452.
    void layoutSubviews() override {
        // A form narrower than both margins gives 0 rather than a negative width.
        const double width = std::max(0.0, bounds().size.width - 2 * margin);
        double y = 20;
        for (const Row& row : rows_) {
            double height = row.height;
            // The names row ignores its height from the table and takes that of the winning
            // constraint, so everything below it moves up when the names collapse.
            if (!row.views.empty() && row.views.front() == names_) height = namesHeight();
            if (row.views.size() == 1) {
                row.views.front()->setFrame({margin, y, width, height});
            } else if (row.views.size() == 2) {
                // The text and its link side by side, centred; the text gives way when both do
                // not fit.
                const double gap = 6;
                // The second view is measured first and keeps its full width. In a row of 327, a
                // link of 200 leaves 327 - 6 - 200 = 121 for a text that wants 150.
                double second = std::min(width, row.views[1]->sizeThatFits({width, height}).width);
                double first = std::min(row.views[0]->sizeThatFits({width, height}).width, width - gap - second);
                double x = margin + (width - (first + gap + second)) / 2;
                // A link as wide as the row makes `first` -6. The frame clamps that to 0, while
                // the unclamped value cancels the gap below, so the link still starts at the
                // margin.
                row.views[0]->setFrame({x, y, std::max(0.0, first), height});
                row.views[1]->setFrame({x + first + gap, y, second, height});
            }
            y += height + row.spacingAfter;
        }
        // Has to follow the loop, because it reads the width that the names view has just been
        // given.
        if (names_) layoutNames();
        if (scroller_) scroller_->setContentSize({bounds().size.width, y + 20});
    }

private:
    // The constraint of the higher priority decides the rows' height.
    double namesHeight() const {
        // Without both constraints there is nothing to compare, and the rows stay open.
        if (!collapse_ || !open_) return openNamesHeight;
        // The comparison is strict, so equal priorities leave the rows open. Collapse at 250
        // against 500 gives 144, at 750 it gives 0.
        return collapse_->priority() > open_->priority() ? collapse_->constant() : open_->constant();
    }
    // Stacks the subviews in the order they were added: captions at 0 and 72, fields at 24 and 96.
    // The frames stay the same when the container has height 0; its clipping hides them.
    void layoutNames() {
        const double width = names_->bounds().size.width;
        double y = 0;
        for (const auto& view : names_->subviews()) {
            // Whatever is not a text field is laid out as a caption, with the caption's height and
            // the smaller gap.
            const bool isField = dynamic_cast<platform::TextField*>(view.get()) != nullptr;
            const double height = isField ? fieldHeight : labelHeight;
            view->setFrame({0, y, width, height});
            y += height + (isField ? 8 : 2);
        }
    }

    std::vector<Row> rows_;
    std::shared_ptr<platform::View> names_;
    std::shared_ptr<platform::LayoutConstraint> collapse_;
    std::shared_ptr<platform::LayoutConstraint> open_;
    // Borrowed, not owned. While it is null, layout places the rows but sets no content size.
    platform::ScrollView* scroller_ = nullptr;
};

std::shared_ptr<platform::Label> caption(platform::NibContext& nib, const char* key) {
    auto label = nib.make<platform::Label>("BoldLabel");
    label->setText(localized(key));
    return label;
}

// The keyboard also decides the capitalisation: the default one capitalises words, as suits names,
// and any other turns it off. A password field with the default keyboard must therefore reset it
// afterwards.
std::shared_ptr<platform::TextField> field(platform::NibContext& nib, platform::KeyboardType keyboard, bool secure) {
    auto made = nib.make<platform::TextField>("EditableField");
    // The insets exist only on EditableField; if the nib makes another kind of text field, it is
    // used without them.
    if (auto* editable = dynamic_cast<EditableField*>(made.get())) editable->setTextInsets({0, 10, 0, 10});
    made->setKeyboardType(keyboard);
    made->setSecureTextEntry(secure);
    made->setAutocapitalizationType(keyboard == platform::KeyboardType::defaultType
                                        ? platform::TextAutocapitalizationType::words
                                        : platform::TextAutocapitalizationType::none);
    made->setCornerRadius(4);
    return made;
}

std::shared_ptr<platform::Button> linkButton(platform::NibContext& nib, const std::string& title) {
    auto button = nib.make<platform::Button>();
    button->setTitle(title, platform::ControlState::normal);
    button->setTitleColor(colorFrom("#e02342"), platform::ControlState::normal);
    button->setFont(platform::Font::systemFont(15));
    return button;
}

// Builds the view tree, then publishes its parts to the screen by name. Frames given here are
// starting sizes that the autoresizing masks and LoginFormView adapt.
void buildLoginView(platform::NibContext& nib) {
    auto root = nib.topLevel(nib.make<platform::View>());
    root->setFrame({0, 0, 375, 667});
    root->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth | platform::AutoresizingMask::flexibleHeight);
    root->setBackgroundColor(colorFrom("#f2f2f2"));

    auto scroller = nib.make<platform::ScrollView>();
    scroller->setFrame(root->bounds());
    scroller->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                  platform::AutoresizingMask::flexibleHeight);
    root->addSubview(scroller);
    auto form = nib.adopt(std::make_shared<LoginFormView>());
    // Layout sets the scroller's content size but not the form's own height, which is fixed here.
    // The rows end at 576 at most, so 640 holds them; added rows may need more.
    form->setFrame({0, 0, 375, 640});
    form->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth);
    form->setScroller(scroller.get());
    scroller->addSubview(form);

    auto facebook = nib.make<platform::SocialLoginButtonView>();
    auto office = nib.make<platform::Button>();
    office->setTitle(localized("OFFICE_LOGIN_BUTTON"), platform::ControlState::normal);
    office->setBackgroundColor(colorFrom("#2f2f2f"));
    office->setCornerRadius(4);

    auto names = nib.make<platform::View>();
    // At height 0 the captions and fields keep their frames. Without clipping they would be drawn
    // over the e-mail and password rows.
    names->layer().setMasksToBounds(true);
    auto firstNameLbl = caption(nib, "FIRST_NAME_LABEL");
    auto firstNameTxtFld = field(nib, platform::KeyboardType::defaultType, false);
    auto lastNameLbl = caption(nib, "LAST_NAME_LABEL");
    auto lastNameTxtFld = field(nib, platform::KeyboardType::defaultType, false);
    // This order is the order on screen, since layoutNames() goes by the subviews.
    for (auto view : std::vector<std::shared_ptr<platform::View>>{firstNameLbl, firstNameTxtFld, lastNameLbl,
                                                                   lastNameTxtFld}) {
        names->addSubview(view);
    }
    auto collapse = nib.make<platform::LayoutConstraint>();
    collapse->configure(names.get(), platform::LayoutAttribute::height, platform::LayoutRelation::equal, nullptr,
                        platform::LayoutAttribute::notAnAttribute, 1, 0);
    // Starts below the open constraint's 500, so the names show until the screen raises this
    // priority.
    collapse->setPriority(platform::LayoutPriority::defaultLow);
    auto open = nib.make<platform::LayoutConstraint>();
    open->configure(names.get(), platform::LayoutAttribute::height, platform::LayoutRelation::equal, nullptr,
                    platform::LayoutAttribute::notAnAttribute, 1, openNamesHeight);
    open->setPriority(openNamesConstraintPriority);
    form->setNames(names, collapse, open);

    auto emailLbl = caption(nib, "EMAIL_LABEL");
    auto emailTxtFld = field(nib, platform::KeyboardType::emailAddress, false);
    auto passwordLbl = caption(nib, "PASSWORD_LABEL");
    auto passwordTxtFld = field(nib, platform::KeyboardType::defaultType, true);
    // field() chose capitalised words because of the default keyboard, which would alter a typed
    // password.
    passwordTxtFld->setAutocapitalizationType(platform::TextAutocapitalizationType::none);

    auto submit = nib.make<platform::Button>();
    submit->setTitleColor(platform::Color::white(1), platform::ControlState::normal);
    submit->setCornerRadius(4);

    auto forgetLbl = nib.make<platform::Label>();
    forgetLbl->setText(localized("FORGOT_PASSWORD_LABEL"));
    forgetLbl->setTextColor(colorFrom("#4f4f4f"));
    forgetLbl->setFont(platform::Font::systemFont(15));
    auto resetPassBtn = linkButton(nib, localized("RESET_PASSWORD_BUTTON"));
    auto haveAnAccountLbl = nib.make<platform::Label>();
    haveAnAccountLbl->setTextColor(colorFrom("#4f4f4f"));
    haveAnAccountLbl->setFont(platform::Font::systemFont(15));
    auto signInOrCreateBtn = linkButton(nib, "");

    // Top to bottom, each with its height and the space after it. The views must be listed again
    // below: one missing there gets a frame but is not shown.
    form->setRows({
        {{facebook}, buttonHeight, 12},
        {{office}, buttonHeight, 28},
        {{names}, openNamesHeight, 0},
        {{emailLbl}, labelHeight, 2},
        {{emailTxtFld}, fieldHeight, 8},
        {{passwordLbl}, labelHeight, 2},
        {{passwordTxtFld}, fieldHeight, 20},
        {{submit}, buttonHeight, 16},
        {{forgetLbl, resetPassBtn}, 30, 8},
        {{haveAnAccountLbl, signInOrCreateBtn}, 30, 0},
    });
    for (auto view : std::vector<std::shared_ptr<platform::View>>{
             facebook, office, names, emailLbl, emailTxtFld, passwordLbl, passwordTxtFld, submit, forgetLbl,
             resetPassBtn, haveAnAccountLbl, signInOrCreateBtn}) {
        form->addSubview(view);
    }

    // Comes after the scroller has been added, so that the overlay lies above the form.
    auto loader = addLoaderOverlay(nib, *root);

    // The strings are the names by which the owning screen knows its outlets, so renaming one
    // means changing both sides. The collapse constraint is published as well, because the screen
    // moves its priority.
    nib.outlet("loginButton", facebook);
    nib.outlet("officeLoginButton", office);
    nib.outlet("collapseFirstLastName", collapse);
    nib.outlet("signInOrCreateBtn", signInOrCreateBtn);
    nib.outlet("haveAnAccountLbl", haveAnAccountLbl);
    nib.outlet("createOrLoginBtn", submit);
    nib.outlet("mainScroller", scroller);
    nib.outlet("emailLbl", emailLbl);
    nib.outlet("emailTxtFld", emailTxtFld);
    nib.outlet("firstNameLbl", firstNameLbl);
    nib.outlet("firstNameTxtFld", firstNameTxtFld);
    nib.outlet("lastNameLbl", lastNameLbl);
    nib.outlet("lastNameTxtFld", lastNameTxtFld);
    nib.outlet("passwordLbl", passwordLbl);
    nib.outlet("passwordTxtFld", passwordTxtFld);
    nib.outlet("forgetLbl", forgetLbl);
    nib.outlet("resetPassBtn", resetPassBtn);
    nib.outlet("loaderView", loader);
    nib.outlet("view", root);

    // Actions are matched by name too. The Facebook button gets none here and is reachable only
    // through its outlet.
    nib.action(*office, platform::ControlEvents::touchUpInside, "loginWithOffice");
    nib.action(*signInOrCreateBtn, platform::ControlEvents::touchUpInside, "signInOrCreateBtnPressed");
    nib.action(*submit, platform::ControlEvents::touchUpInside, "submitInfoBtPressed");
    nib.action(*resetPassBtn, platform::ControlEvents::touchUpInside, "resetButtonPressed");
    // The return key closes the keyboard.
    for (auto& text : {firstNameTxtFld, lastNameTxtFld, emailTxtFld, passwordTxtFld}) {
        nib.action(*text, platform::ControlEvents::editingDidEndOnExit, "closeKeyBoard");
    }
}

struct LoginViewNibRegistration {
    LoginViewNibRegistration() { platform::Nib::registerNib("LoginView", buildLoginView); }
};
// Its constructor registers the builder during static initialisation, so no explicit call is
// needed before the nib is loaded by name.
const LoginViewNibRegistration loginViewNibRegistration;

}  // namespace
}  // namespace norvalix
