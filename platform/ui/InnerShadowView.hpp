#pragma once
// A view that draws a shadow inside its edges (some or all of them) and lets every touch through
// to the views below it. State for a renderer: the edges, colour, opacity, radius and corner
// radius of the shadow.
//
// Thread: main queue only.
#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"

namespace platform {

enum class ShadowEdges : unsigned { none = 0, top = 1, left = 2, bottom = 4, right = 8, all = 15 };
inline ShadowEdges operator|(ShadowEdges a, ShadowEdges b) {
    return static_cast<ShadowEdges>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

class InnerShadowView : public View {
public:
    InnerShadowView();
    explicit InnerShadowView(Rect frame);

    ShadowEdges shadowEdges() const { return edges_; }
    void setShadowEdges(ShadowEdges edges) { edges_ = edges; changed(); }
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color color) { shadowColor_ = color; changed(); }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; changed(); }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) { shadowRadius_ = radius; changed(); }
    double shadowCornerRadius() const { return cornerRadius_; }
    void setShadowCornerRadius(double radius) { cornerRadius_ = radius; changed(); }

    // The shadow: dark at each of its edges, fading inwards over the radius, inside the corners.
    void draw(Canvas& canvas, const Rect& rect) const override;

    // Never hit: touches pass to what lies below.
    View* hitTest(Point) override { return nullptr; }

private:
    ShadowEdges edges_ = ShadowEdges::all;
    Color shadowColor_ = Color::black();
    double shadowOpacity_ = 0.5;
    double shadowRadius_ = 3;
    double cornerRadius_ = 0;
};

}  // namespace platform
