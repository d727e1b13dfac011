#pragma once
// Toasts: short messages shown over a view for a time, and an activity indicator shown over a
// view until it is hidden. Each toast is recorded on the view it was shown on, with its message,
// title, image, duration, place and style, until its duration has passed on the dispatch clock
// (then it goes, on the main queue, and its completion runs with didTap false) or it is tapped
// away. A toast's place is a named position (top, centre, bottom of the view) or a point of the
// view that its centre is put on. The activity indicator is a spinner in a box of the style's
// activity colours, at a named position or a point, one a view. The renderer draws a view's
// toasts and its activity indicator over the view's subviews (`drawToasts`); toasts are drawn
// oldest first, the activity indicator under them. Toasts are not queued: each one shows at once,
// over any on show.
//
// Thread: main queue only. Ownership: the centre owns the records and the boxes it draws; views
// are referred to weakly.
//
//   auto& toasts = platform::ToastCenter::shared();
//   toasts.makeToast(*view, "Saved", 2.5, platform::ToastPosition::center);
//   toasts.makeToast(*view, "Too dark", 2.5, platform::Point{160, 300});   // centred on the point
//   toasts.makeToastActivity(*view, platform::ToastPosition::center);      // until hideToastActivity
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Responder.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Canvas;
class Image;
class View;

enum class ToastPosition { top, center, bottom };

// Whether hiding a view's toasts takes its activity indicator too.
enum class IncludeActivity { no, yes };

struct ToastStyle {
    Color backgroundColor = Color::white(0, 0.8);
    Color titleColor = Color::white(1);
    Color messageColor = Color::white(1);
    Font titleFont = Font::boldSystemFont(16);
    Font messageFont = Font::systemFont(16);
    double cornerRadius = 10;
    double horizontalPadding = 10;
    double verticalPadding = 10;
    double maxWidthPercentage = 0.8;
    double maxHeightPercentage = 0.8;
    bool displayShadow = false;
    // The activity indicator's box, the box's colour and the spinner's colour.
    Size activitySize{100, 100};
    Color activityBackgroundColor = Color::white(0, 0.8);
    Color activityIndicatorColor = Color::white(1);
    bool operator==(const ToastStyle&) const = default;
};

struct Toast {
    std::uint64_t identifier = 0;
    std::string message;
    std::optional<std::string> title;
    std::shared_ptr<const Image> image;
    double duration = 0;
    ToastPosition position = ToastPosition::bottom;
    // Set when the toast was shown at a point: its centre, in the view's coordinates (then
    // `position` plays no part).
    std::optional<Point> center;
    ToastStyle style;
};

struct ToastActivity {
    ToastPosition position = ToastPosition::center;
    // Set when the indicator was shown at a point: its centre, in the view's coordinates.
    std::optional<Point> center;
    // The shared style when it was shown: its activity size and colours and its corner radius.
    ToastStyle style;
};

class ToastCenter {
public:
    using Completion = std::function<void(bool didTap)>;

    static ToastCenter& shared();

    // The shared style: what toasts and activity indicators get when the caller gives none.
    const ToastStyle& defaultStyle() const { return defaultStyle_; }
    void setDefaultStyle(ToastStyle style) { defaultStyle_ = style; }
    bool isTapToDismissEnabled() const { return tapToDismiss_; }
    void setTapToDismissEnabled(bool enabled) { tapToDismiss_ = enabled; }

    // Shows a toast on `view` at a named position; returns its identifier.
    std::uint64_t makeToast(View& view, std::string message, double duration, ToastPosition position,
                            std::optional<std::string> title = std::nullopt, std::shared_ptr<const Image> image = nullptr,
                            std::optional<ToastStyle> style = std::nullopt, Completion completion = {});
    // Shows a toast on `view` centred on `center` (in the view's coordinates).
    std::uint64_t makeToast(View& view, std::string message, double duration, Point center,
                            std::optional<std::string> title = std::nullopt, std::shared_ptr<const Image> image = nullptr,
                            std::optional<ToastStyle> style = std::nullopt, Completion completion = {});

    // The toasts on show on `view`, oldest first.
    std::vector<Toast> toastsOn(const View* view) const;
    // Every toast on show, with the view it is on (null once that view is gone).
    std::vector<std::pair<View*, Toast>> allToasts() const;
    // Where the toast's box lies in its view's coordinates (nothing once it is gone or its view is).
    std::optional<Rect> frameOfToast(std::uint64_t identifier) const;
    // A tap on the toast: it goes at once (when tap-to-dismiss is on), completion with true.
    bool tapToast(std::uint64_t identifier);
    // Removes every toast on `view` (completions with didTap false), and its activity indicator
    // too when asked to.
    void hideAllToasts(const View* view, IncludeActivity includeActivity = IncludeActivity::no);

    // Shows the activity indicator on `view`, in the shared style as it is now, until it is
    // hidden; a view that has one keeps it as it is.
    void makeToastActivity(View& view, ToastPosition position);
    void makeToastActivity(View& view, Point center);
    void hideToastActivity(const View* view);
    // The activity indicator on show on `view`, and where its box lies in the view's coordinates.
    std::optional<ToastActivity> toastActivityOn(const View* view) const;
    std::optional<Rect> frameOfToastActivity(const View* view) const;

    // Draws the activity indicator and the toasts of `view` in the view's bounds coordinates
    // (the renderer calls it after the view's subviews).
    void drawToasts(const View& view, Canvas& canvas) const;

    void resetForTesting();

private:
    struct Entry {
        WeakResponder view;
        Toast toast;
        Completion completion;
        // What is drawn: the box with its texts and image, sized when the toast was made.
        std::shared_ptr<View> box;
    };
    struct ActivityEntry {
        WeakResponder view;
        ToastActivity activity;
        std::shared_ptr<View> box;
    };
    std::uint64_t add(View& view, Toast toast, Completion completion);
    void remove(std::uint64_t identifier, bool tapped);
    const ActivityEntry* activityOf(const View* view) const;
    void addActivity(View& view, ToastActivity activity);

    ToastStyle defaultStyle_;
    bool tapToDismiss_ = true;
    std::uint64_t lastIdentifier_ = 0;
    std::vector<Entry> entries_;
    std::vector<ActivityEntry> activities_;
};

}  // namespace platform
