#pragma once
// Shows detected regions of an image as white boxes that spring into place one after another.
// A box is given as fractions of the overlay's size under "xmin", "xmax", "ymin" and "ymax".
// Nothing in the app makes one yet; it is kept with the camera's drawn parts.
//
// Thread: main queue only. The callback runs on the main queue, once per displayBoxes call.
//
//   overlay->displayBoxes({{{"xmin", 0.1}, {"xmax", 0.3}, {"ymin", 0.2}, {"ymax", 0.4}}}, [] { done(); });
#include "platform/ui/View.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace norvalix {

class OverlayView : public platform::View {
public:
    using Box = std::map<std::string, double>;

    OverlayView();

    // Removes the boxes shown, shows `boxes` (sorted by "xmax"), the n-th after n x 0.04 s, and
    // calls back after the last delay plus 1.2 s cut to whole seconds (1 s without boxes).
    void displayBoxes(std::vector<Box> boxes, std::function<void()> completionCallback);
    void addBoxWithFrame(const platform::Rect& frame, double delay);
    void removeBox(const std::shared_ptr<platform::View>& box);
    const std::vector<std::shared_ptr<platform::View>>& boxViews() const { return boxViews_; }

private:
    std::vector<std::shared_ptr<platform::View>> boxViews_;
};

}  // namespace norvalix
