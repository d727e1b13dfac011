#include "platform/ui/Renderer.hpp"

#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"

#include <fstream>

namespace platform {

void renderView(const View& view, Canvas& canvas) {
    if (view.isHidden()) return;
    if (auto color = view.backgroundColor()) {
        canvas.setFillColor(*color);
        canvas.fillRect({{0, 0}, view.bounds().size});
    }
}

std::optional<Image> snapshot(const View& view, double scale) {
    if (scale <= 0) scale = Screen::main().scale();
    auto canvas = Canvas::begin(view.bounds().size, Canvas::Opacity::transparent, scale);
    if (!canvas) return std::nullopt;
    renderView(view, *canvas);
    return canvas->makeImage();
}

bool writePNG(const Image& image, const std::string& path) {
    auto bytes = image.pngData();
    if (!bytes) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return static_cast<bool>(out);
}

}  // namespace platform
