#pragma once
// Toasts: short messages shown over a view for a time. Each toast is recorded on the view it was
// shown on, with its message, title, image, duration, position and style, until its duration has
// passed on the dispatch clock (then it goes, on the main queue, and its completion runs with
// didTap false) or it is tapped away. A renderer draws the toasts of the views it draws.
//
// Thread: main queue only. Ownership: the centre owns the records; views are referred to weakly.
//
//   platform::ToastCenter::shared().makeToast(*view, "Saved", 2.5, platform::ToastPosition::center);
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

class Image;
class View;

enum class ToastPosition { top, center, bottom };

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
    bool operator==(const ToastStyle&) const = default;
};

struct Toast {
    std::uint64_t identifier = 0;
    std::string message;
    std::optional<std::string> title;
    std::shared_ptr<const Image> image;
    double duration = 0;
    ToastPosition position = ToastPosition::bottom;
    ToastStyle style;
};

class ToastCenter {
public:
    using Completion = std::function<void(bool didTap)>;

    static ToastCenter& shared();

    // The style toasts get when the caller gives none.
    const ToastStyle& defaultStyle() const { return defaultStyle_; }
    void setDefaultStyle(ToastStyle style) { defaultStyle_ = style; }
    bool isTapToDismissEnabled() const { return tapToDismiss_; }
    void setTapToDismissEnabled(bool enabled) { tapToDismiss_ = enabled; }

    // Shows a toast on `view`; returns its identifier.
    std::uint64_t makeToast(View& view, std::string message, double duration, ToastPosition position,
                            std::optional<std::string> title = std::nullopt, std::shared_ptr<const Image> image = nullptr,
                            std::optional<ToastStyle> style = std::nullopt, Completion completion = {});

    // The toasts on show on `view`, oldest first.
    std::vector<Toast> toastsOn(const View* view) const;
    // Every toast on show, with the view it is on (null once that view is gone).
    std::vector<std::pair<View*, Toast>> allToasts() const;
    // A tap on the toast: it goes at once (when tap-to-dismiss is on), completion with true.
    bool tapToast(std::uint64_t identifier);
    void hideAllToasts(const View* view);

    void resetForTesting();

private:
    struct Entry {
        WeakResponder view;
        Toast toast;
        Completion completion;
    };
    void remove(std::uint64_t identifier, bool tapped);

    ToastStyle defaultStyle_;
    bool tapToDismiss_ = true;
    std::uint64_t lastIdentifier_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace platform
