#include "Classes/Input/ExamplesCell.hpp"

#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/Nib.hpp"

namespace norvalix {

namespace {

// A row: the picture (or, without one, the example's text) on the leading side, Go on the
// trailing side.
void buildCell(platform::NibContext& nib, const char* reuseIdentifier, double height) {
    using Mask = platform::AutoresizingMask;
    constexpr double width = 375;
    constexpr double goWidth = 56;
    auto cell = nib.topLevel(nib.make<ExamplesCell>());
    cell->setFrame({0, 0, width, height});
    cell->setReuseIdentifier(reuseIdentifier);

    auto image = nib.make<platform::ImageView>();
    image->setFrame({16, 8, width - 32 - goWidth - 8, height - 16});
    image->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
    image->setContentMode(platform::ContentMode::scaleAspectFit);
    image->setClipsToBounds(true);
    cell->contentView()->addSubview(image);

    auto label = nib.make<platform::Label>();
    label->setFrame(image->frame());
    label->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
    label->setFont(platform::Font("DejaVu Sans Mono", 15));
    label->setNumberOfLines(0);
    label->setTextColor(platform::Color::white(0.15));
    cell->contentView()->addSubview(label);

    auto go = nib.make<platform::Button>();
    go->setFrame({width - 16 - goWidth, (height - 32) / 2, goWidth, 32});
    go->setAutoresizingMask(Mask::flexibleLeftMargin | Mask::flexibleTopMargin | Mask::flexibleBottomMargin);
    go->setTitle(LocalizationMacro::Localize("EXAMPLES_GO"), platform::ControlState::normal);
    go->setTitleColor(platform::Color::white(1), platform::ControlState::normal);
    go->setBackgroundColor(platform::Color::rgba(224 / 255.0, 35 / 255.0, 65 / 255.0, 1));
    go->setFont(platform::Font::boldSystemFont(15));
    go->setCornerRadius(6);
    go->setIsAccessibilityElement(true);
    go->setAccessibilityLabel("EXAMPLES_GO");
    cell->contentView()->addSubview(go);

    cell->setOutlets(image, go, label);
}

}  // namespace

void registerExamplesCellNibsIfNeeded() {
    if (!platform::Nib::isRegistered(ExamplesCell::nibName)) {
        platform::Nib::registerNib(ExamplesCell::nibName, [](platform::NibContext& nib) {
            buildCell(nib, ExamplesCell::cellIdentifier, 64);
        });
    }
    if (!platform::Nib::isRegistered(ExamplesCell::matrixNibName)) {
        platform::Nib::registerNib(ExamplesCell::matrixNibName, [](platform::NibContext& nib) {
            buildCell(nib, ExamplesCell::matrixCellIdentifier, 120);
        });
    }
}

ExamplesCell::ExamplesCell() = default;
ExamplesCell::~ExamplesCell() = default;

std::shared_ptr<ExamplesCell> ExamplesCell::fromNib(const std::string& name) {
    registerExamplesCellNibsIfNeeded();
    auto objects = platform::Nib::instantiate(name, nullptr);
    std::shared_ptr<ExamplesCell> cell;
    if (objects && !objects->empty()) cell = std::dynamic_pointer_cast<ExamplesCell>(objects->front());
    if (!cell) platform::fatalError("The nib " + name + " does not hold an examples cell");
    return cell;
}

void ExamplesCell::setOutlets(std::shared_ptr<platform::ImageView> exampleImage,
                              std::shared_ptr<platform::Button> goButton, std::shared_ptr<platform::Label> exampleLabel) {
    exampleImage_ = std::move(exampleImage);
    goButton_ = std::move(goButton);
    exampleLabel_ = std::move(exampleLabel);
}

}  // namespace norvalix
