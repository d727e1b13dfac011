// The display configuration follows the sign-in state at every read.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"
#include "Classes/Model/UserAccountModel.hpp"
#include "Classes/Utils/InterfaceDisplayConfiguration.hpp"

#include <gtest/gtest.h>

namespace {

class IdleJob final : public norvalix::NotebookSynchronizationJobType {
public:
    void runSynchronizationJob() override {}
    void stopJob() override {}
    void waitForCompletion() override {}
};

class DisplayConfigurationTest : public networkingtests::NetworkingFixture {
protected:
    DisplayConfigurationTest() {
        app.setUserAccountModel(&model);
        app.setNotebookSynchronizationJob(&job);
    }
    // The client's requests may still consult the model from the network thread; they go first.
    ~DisplayConfigurationTest() override { app.resetNetworking(); }
    IdleJob job;
    norvalix::UserAccountModel model{app};
    norvalix::InterfaceDisplayConfiguration configuration{app};
};

TEST_F(DisplayConfigurationTest, TheNotebookStyleFollowsSignInAndSignOutAtOnce) {
    using Style = norvalix::NotebookDisplayStyle;
    EXPECT_EQ(configuration.notebookDisplayStyle(), Style::loggedOut);
    model.consume({{"jwt", "tok"}, {"connected", "u-1"}});
    EXPECT_EQ(configuration.notebookDisplayStyle(), Style::full);
    EXPECT_TRUE(configuration.shouldDisplaySteps());
    model.logOut();
    EXPECT_EQ(configuration.notebookDisplayStyle(), Style::loggedOut);
    EXPECT_TRUE(configuration.shouldDisplaySteps());
    // A stored empty id counts as signed out.
    app.settings().setConnectedID(std::string());
    EXPECT_EQ(configuration.notebookDisplayStyle(), Style::loggedOut);
    EXPECT_FALSE(configuration.shouldDisplayAds());  // the build's default
    apiStandIn.waitForRequests(2);  // the profile and logout requests, before the stand-in goes
}

}  // namespace
