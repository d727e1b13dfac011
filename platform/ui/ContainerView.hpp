#pragma once
// The root view of the container controllers: a plain view whose layout is the container's
// (bars, columns, the child's view). Main queue only.
#include "platform/ui/View.hpp"

#include <functional>

namespace platform {

class ContainerView : public View {
public:
    explicit ContainerView(Rect frame, std::function<void()> onLayout) : View(frame), onLayout_(std::move(onLayout)) {}
    void layoutSubviews() override {
        if (onLayout_) onLayout_();
    }

private:
    std::function<void()> onLayout_;
};

}  // namespace platform
