#pragma once
// The camera screen's toast facility: a shared style with its activity colours, an activity
// indicator centred on a view, short messages centred at a given point of a view, and the
// clearing of a view's messages (the activity indicator kept or not). A message is a view of
// its own over the others (a rounded dark box with the text), removed when its time has passed
// on the dispatch clock; the activity indicator is a spinner in a box of the style's activity
// background. The general toasts of the UI kit (platform::ToastCenter) on the same view are
// cleared with the messages.
//
// Thread: main queue only. Ownership: the views belong to the view they are shown on; the
// facility keeps only their identifiers.
//
//   auto& toasts = norvalix::CameraToasts::shared();
//   toasts.makeToastActivity(*view);
//   toasts.makeToast(*view, "Hello", 2.5, {view->bounds().width() / 2, 300});
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

struct CameraToastStyle {
    platform::Color backgroundColor = platform::Color::white(0, 0.8);
    platform::Color messageColor = platform::Color::white(1);
    double cornerRadius = 10;
    double padding = 10;
    double maxWidthPercentage = 0.8;
    // The box behind the activity indicator, and the indicator's colour.
    platform::Color activityBackgroundColor = platform::Color::white(0, 0.8);
    platform::Color activityIndicatorColor = platform::Color::white(1);
};

class CameraToasts {
public:
    struct Shown {
        std::uint64_t identifier = 0;
        std::string message;
        platform::Point center;
        double duration = 0;
    };

    static CameraToasts& shared();

    const CameraToastStyle& style() const { return style_; }
    void setStyle(CameraToastStyle style) { style_ = style; }

    // The activity indicator in the centre of `view` (one a view; a second call keeps the first).
    void makeToastActivity(platform::View& view);
    void hideToastActivity(platform::View& view);
    // The indicator shown on `view`, or null.
    platform::View* toastActivity(const platform::View& view) const;

    // Shows `message` for `duration` seconds, centred at `center` (in `view`'s coordinates).
    std::uint64_t makeToast(platform::View& view, const std::string& message, double duration, platform::Point center);
    // The messages on show on `view`, oldest first.
    std::vector<Shown> toastsOn(const platform::View& view) const;
    // Removes every message on `view` (and the UI kit's toasts there), and the activity
    // indicator too unless `keepActivity`; no message waits to be shown after them.
    void hideAllToasts(platform::View& view, bool keepActivity);

private:
    CameraToastStyle style_;
    std::uint64_t lastIdentifier_ = 0;
};

}  // namespace norvalix
