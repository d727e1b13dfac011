#pragma once
// A view: a rectangle of the view tree with its geometry, appearance and children. Everything a
// renderer needs to draw it is readable state (frame, bounds, colours, alpha, hidden, layer,
// content mode), and every visible change marks the view for redrawing and bumps its window's
// change counter, so a window can redraw after changes cheaply.
//
// Geometry follows the platform: `bounds` is the view's own coordinate space (its origin is the
// scroll offset), `center` is where the layer's anchor point sits in the superview, and `frame`
// is derived from both and from the layer's transform. When a view's size changes, its subviews
// follow their autoresizing masks; `layoutIfNeeded` applies the edge pins of its constraints and
// then calls `layoutSubviews`.
//
// Thread: main queue only. Ownership: a view owns its subviews (shared_ptr) and its gesture
// recognisers; its superview link is plain and cleared when it is removed or the superview goes.
//
//   auto label = std::make_shared<platform::Label>(platform::Rect{16, 20, 200, 21});
//   screen->view()->addSubview(label);
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/Responder.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Canvas;
class ViewController;
class Window;

enum class ContentMode {
    scaleToFill, scaleAspectFit, scaleAspectFill, redraw, center, top, bottom, left, right,
    topLeft, topRight, bottomLeft, bottomRight,
};

// Raw values are the platform's.
enum class SemanticContentAttribute { unspecified = 0, playback = 1, spatial = 2, forceLeftToRight = 3, forceRightToLeft = 4 };

enum class AutoresizingMask : unsigned {
    none = 0,
    flexibleLeftMargin = 1u << 0,
    flexibleWidth = 1u << 1,
    flexibleRightMargin = 1u << 2,
    flexibleTopMargin = 1u << 3,
    flexibleHeight = 1u << 4,
    flexibleBottomMargin = 1u << 5,
};
inline AutoresizingMask operator|(AutoresizingMask a, AutoresizingMask b) {
    return static_cast<AutoresizingMask>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool hasFlag(AutoresizingMask mask, AutoresizingMask flag) {
    return (static_cast<unsigned>(mask) & static_cast<unsigned>(flag)) != 0;
}

// Options of `View::animate`; kept as given (the layer records them).
enum class AnimationOptions : unsigned {
    none = 0, allowUserInteraction = 1u << 1, beginFromCurrentState = 1u << 2, repeat = 1u << 3,
    autoreverse = 1u << 4, curveEaseInOut = 0, curveEaseIn = 1u << 16, curveEaseOut = 2u << 16,
    curveLinear = 3u << 16, transitionCrossDissolve = 5u << 20,
};
inline AnimationOptions operator|(AnimationOptions a, AnimationOptions b) {
    return static_cast<AnimationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// One `animate` call, as recorded for tests.
struct AnimationRecord {
    double duration = 0;
    double delay = 0;
    AnimationOptions options = AnimationOptions::none;
    std::optional<double> springDamping;
    std::optional<double> initialSpringVelocity;
};

inline constexpr double noIntrinsicMetric = -1;

class View : public Responder {
public:
    View();
    explicit View(Rect frame);
    ~View() override;

    // --- Geometry
    Rect frame() const;
    void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    AffineTransform transform() const { return layer_.affineTransform(); }
    void setTransform(AffineTransform transform) { layer_.setAffineTransform(transform); }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    // Layer helpers that nibs set: writing a corner radius also clips to bounds exactly when the
    // radius is above 0.
    double cornerRadius() const { return layer_.cornerRadius(); }
    void setCornerRadius(double radius);
    double borderWidth() const { return layer_.borderWidth(); }
    void setBorderWidth(double width) { layer_.setBorderWidth(width); }
    std::optional<Color> borderColor() const { return layer_.borderColor(); }
    void setBorderColor(std::optional<Color> color) { layer_.setBorderColor(color); }

    // --- Appearance
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    // The view's own tint, else its superview's, else the system tint.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; setNeedsDisplay(); }
    // Hidden itself, or under a hidden or fully transparent ancestor, or not in a window.
    bool isVisibleInWindow() const;

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

    // --- Tree
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window at the root of this view's tree, if any.
    Window* window() const;
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* view) const;
    // The shared_ptr that the superview holds (null for a root view not owned that way).
    std::shared_ptr<View> sharedFromSuperview() const;

    // --- Coordinates: `view` null means the window (the root of the tree).
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(Rect rect, const View* view) const;
    Rect convertRectFrom(Rect rect, const View* view) const;

    // --- Hit testing: the deepest visible, interactive view under the point (in this view's
    // coordinates); hidden views, views with alpha below 0.01 and views that take no
    // interaction are skipped with their subviews.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // --- Gestures
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // --- Constraints and margins
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const LayoutConstraint* constraint);
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { translatesAutoresizing_ = translates; }
    EdgeInsets layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(EdgeInsets margins) { layoutMargins_ = margins; setNeedsLayout(); }
    // The window's safe-area insets where they overlap this view (zero outside a window).
    EdgeInsets safeAreaInsets() const;
    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }

    // --- Direction
    SemanticContentAttribute semanticContentAttribute() const { return semanticContentAttribute_; }
    void setSemanticContentAttribute(SemanticContentAttribute attribute);
    // Forced by the view's own attribute, else the app's direction.
    LayoutDirection effectiveUserInterfaceLayoutDirection() const;

    // --- Accessibility
    bool isAccessibilityElement() const { return accessibilityElement_; }
    void setIsAccessibilityElement(bool element) { accessibilityElement_ = element; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) { accessibilityIdentifier_ = std::move(identifier); }

    // --- Layout
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view (edge pins, then layoutSubviews) when it needs it, then its subviews.
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    virtual Size intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
    void invalidateIntrinsicContentSize() { setNeedsLayout(); }

    // --- Life-cycle hooks
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}
    virtual void tintColorDidChange() {}

    // Resigns the first responder if it is this view or inside it; `force` overrides a refusal.
    bool endEditing(bool force);

    // --- Drawing
    // The view's own content, drawn by the renderer after the background and before the
    // subviews, in the view's coordinates (`rect` is its bounds; the clip and the alpha are set).
    // Empty here: views that draw themselves override it. Must not change the view.
    virtual void draw(Canvas& canvas, const Rect& rect) const;

    // --- Drawing state for a renderer
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }

    // --- Animations: the changes apply at once; the call is recorded; the completion runs on the
    // main queue once delay + duration have passed on the dispatch clock, with finished = true.
    static void animate(double duration, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, AnimationOptions options, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, double springDamping, double initialSpringVelocity,
                        AnimationOptions options, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    static const std::vector<AnimationRecord>& animationLog();
    static void resetAnimationLogForTesting();

    // The controller whose view this is (set by the controller).
    ViewController* owningViewController() const { return owningController_; }
    Responder* nextResponder() const override;
    bool becomeFirstResponder() override;

protected:
    // A property that changes what is drawn.
    void changed() { setNeedsDisplay(); }
    // Called on the superview when a subview is hidden or shown (stack views relayout).
    virtual void subviewVisibilityChanged(View* /*subview*/) {}

private:
    friend class ViewController;
    friend class Window;

    void attach(std::shared_ptr<View> view, std::size_t index);
    void detachFromSuperview();
    void notifyWindowChange(Window* oldWindow, Window* newWindow, bool before);
    void resizeSubviews(Size oldSize);
    void applyEdgePins();
    Point toSuperview(Point p) const;
    Point fromSuperview(Point p) const;
    Point anchorInBounds() const;
    void geometryChanged();

    Rect bounds_{};
    Point center_{};
    Layer layer_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    bool hidden_ = false;
    double alpha_ = 1;
    std::optional<Color> backgroundColor_;
    std::optional<Color> tintColor_;
    ContentMode contentMode_ = ContentMode::scaleToFill;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool translatesAutoresizing_ = true;
    EdgeInsets layoutMargins_{8, 8, 8, 8};
    AutoresizingMask autoresizingMask_ = AutoresizingMask::none;
    bool autoresizesSubviews_ = true;
    SemanticContentAttribute semanticContentAttribute_ = SemanticContentAttribute::unspecified;
    bool accessibilityElement_ = false;
    std::string accessibilityLabel_;
    std::string accessibilityIdentifier_;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    ViewController* owningController_ = nullptr;
};

// The system tint (a blue) that views without a tint of their own show.
Color systemTintColor();

}  // namespace platform
