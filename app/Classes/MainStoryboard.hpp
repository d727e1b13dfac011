#pragma once
// The storyboard "Main": its initial scene is the main container, the root of the app's screens.
//
// Scenes: "container" (the main container, which embeds "split" through the segue "toSplitVC"),
// "split" (the split screen, with an empty navigation controller as its primary column and
// "BlankSolution" as its detail) and "BlankSolution" (the detail's placeholder). The container
// and the split screen are made for the application object (`AppDelegate::sharedDelegate()`).
//
// Thread: main queue only.
namespace norvalix {

// Registers "Main" unless a storyboard of that name is registered already.
void registerMainStoryboardIfNeeded();

}  // namespace norvalix
