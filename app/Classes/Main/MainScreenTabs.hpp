#pragma once
// The main screen's tab table (position, accessibility label key, icon) and the makers of the
// screens that the shell shows: each tab's screen, and the notebook's preview of a shared list.
//
// Thread: main queue only.
#include "Classes/Interfaces/IViewNoteHandler.hpp"

#include "platform/ui/ViewController.hpp"

#include <array>
#include <memory>
#include <string>

namespace norvalix {

class AppDelegate;

struct MainScreenTabEntry {
    const char* labelKey;
    const char* iconName;
};

// In tab order: input, notebook, cheat sheets, account.
inline constexpr std::array<MainScreenTabEntry, 4> mainScreenTabTable = {{
    {"HOME_TITLE", "home"},
    {"HISTORY_OPEN_TITLE", "notebook_icon"},
    {"CHEAT_SHEETS_TITLE", "cheatsheet"},
    {"COMMON_ACCOUNT", "hamburger"},
}};

// The screen of tab `index` (0 to 3); the notebook tab opens notes through `noteHandler`.
std::shared_ptr<platform::ViewController> makeMainScreenTab(std::size_t index, AppDelegate& application,
                                                            IViewNoteHandler& noteHandler);
// The notebook's read-only preview of the shared list `listID`.
std::shared_ptr<platform::ViewController> makeNotebookListPreview(AppDelegate& application, const std::string& listID);
// When `tab` is the notebook screen: its filter becomes the tag `name` (shown at its next reload).
void filterNotebookTabByName(platform::ViewController& tab, const std::string& name);

}  // namespace norvalix

namespace norvalix {

// The notification by which the notebook asks to be shown with a filter; user info {"name": text}.
const std::string& notifyOpenNotebookAndFilter();
// When `tab` is the input screen: it opens the camera screen; whether it was.
bool openCameraFromTab(platform::ViewController& tab);

}  // namespace norvalix
