#pragma once
// A split screen for tests: records the solutions, sign-in prompts and shared lists that screens
// ask it for and does nothing else. Header-only.
//
//   testsupport::RecordingSplitScreen split;
//   screen->setSplitViewDelegate(&split);
//   EXPECT_EQ(split.prompts.at(0).reason, "Save");
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"

#include <string>
#include <vector>

namespace testsupport {

class RecordingSplitScreen final : public norvalix::MainSplitViewControllerDetailDelegate {
public:
    struct Prompt {
        std::string message, reason, loginText, cancelText;
    };
    struct Solution {
        std::string problem;
        int origin = 0;
        bool forceWeb = false;
        bool alwaysShowSteps = false;
        bool operator==(const Solution&) const = default;
    };
    void showSolutionWith(const std::string& problem, int origin, bool forceWeb, bool alwaysShowSteps) override {
        solutions.push_back({problem, origin, forceWeb, alwaysShowSteps});
    }
    void showLoginPrompt(const std::string& message, const std::string& reason, const std::string& loginText,
                         const std::string& cancelText) override {
        prompts.push_back({message, reason, loginText, cancelText});
    }
    void showFailedUserAction() override {}
    void openNotebookWithID(const std::string& listID) override { notebookIDs.push_back(listID); }
    bool wasDisplayingInterstitial() const override { return false; }
    std::vector<Solution> solutions;
    std::vector<Prompt> prompts;
    std::vector<std::string> notebookIDs;
};

}  // namespace testsupport
