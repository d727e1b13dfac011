/*
 * Builds the rows of the examples list in code and offers them as two nibs that differ in height
 * and reuse identifier. fromNib registers both before it instantiates one, so no setup call is
 * needed first. buildCell lays the picture and the text label over the same area with the button
 * beside them, and whoever fills the row decides which of the two shows. The finished views reach
 * the cell through setOutlets, and layoutSubviews later aligns the text to the row's direction.
 */
#include "Classes/Input/ExamplesCell.hpp"

#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/Nib.hpp"

namespace norvalix {

namespace {

constexpr double margin = 16;
constexpr double goWidth = 56;
constexpr double goHeight = 32;
constexpr double gap = 8;

// Pins `view` to the leading and trailing edges of the content view: a right-to-left row
// mirrors itself.
void pinAcross(platform::View& view, platform::View& content, double leading, double trailing) {
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    // The trailing constant is negated because it is added to the content's trailing edge: an
    // inset of 80 has to end the view 80 before that edge, not beyond it.
    LayoutConstraint::activate({
        LayoutConstraint::make(&view, LayoutAttribute::leading, LayoutRelation::equal, &content,
                               LayoutAttribute::leading, 1, leading),
        LayoutConstraint::make(&view, LayoutAttribute::trailing, LayoutRelation::equal, &content,
                               LayoutAttribute::trailing, 1, -trailing),
    });
}

// A row: the picture (or, without one, the example's text) on the leading side, Go on the
// trailing side.
void buildCell(platform::NibContext& nib, const char* reuseIdentifier, double height) {
    using Mask = platform::AutoresizingMask;
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    // Only a starting width for the frames below; the edge constraints place the views again when
    // the row gets its real width.
    constexpr double width = 375;
    auto cell = nib.topLevel(nib.make<ExamplesCell>());
    cell->setFrame({0, 0, width, height});
    cell->setReuseIdentifier(reuseIdentifier);
    platform::View& content = *cell->contentView();

    auto image = nib.make<platform::ImageView>();
    // At this width the picture is 375 - 32 - 56 - 8 = 279 wide, from 16 to 295, and the button
    // starts at 303, which leaves the gap of 8. Its height is 48 in a row of 64 and 104 in a row
    // of 120.
    image->setFrame({margin, 8, width - 2 * margin - goWidth - gap, height - 16});
    // The constraints cover only the horizontal direction, so the height has to follow the row
    // through this mask.
    image->setAutoresizingMask(Mask::flexibleHeight);
    image->setContentMode(platform::ContentMode::scaleAspectFit);
    image->setClipsToBounds(true);
    content.addSubview(image);
    pinAcross(*image, content, margin, margin + goWidth + gap);

    auto label = nib.make<platform::Label>();
    label->setFrame(image->frame());
    label->setAutoresizingMask(Mask::flexibleHeight);
    label->setFont(platform::Font("DejaVu Sans Mono", 15));
    // Zero sets no limit on the lines, so long LaTeX can wrap.
    label->setNumberOfLines(0);
    label->setTextColor(platform::Color::white(0.15));
    content.addSubview(label);
    pinAcross(*label, content, margin, margin + goWidth + gap);

    auto go = nib.make<platform::Button>();
    // Centred by the frame: the top is (64 - 32) / 2 = 16 in a plain row and (120 - 32) / 2 = 44
    // in a matrix row. The flexible margins above and below keep it centred when the height
    // changes.
    go->setFrame({width - margin - goWidth, (height - goHeight) / 2, goWidth, goHeight});
    go->setAutoresizingMask(Mask::flexibleTopMargin | Mask::flexibleBottomMargin);
    content.addSubview(go);
    LayoutConstraint::activate({
        LayoutConstraint::make(go.get(), LayoutAttribute::trailing, LayoutRelation::equal, &content,
                               LayoutAttribute::trailing, 1, -margin),
        LayoutConstraint::make(go.get(), LayoutAttribute::width, LayoutRelation::equal, goWidth),
    });
    go->setTitle(LocalizationMacro::Localize("EXAMPLES_GO"), platform::ControlState::normal);
    go->setTitleColor(platform::Color::white(1), platform::ControlState::normal);
    go->setBackgroundColor(platform::Color::rgba(224 / 255.0, 35 / 255.0, 65 / 255.0, 1));
    go->setFont(platform::Font::boldSystemFont(15));
    go->setCornerRadius(6);
    go->setIsAccessibilityElement(true);
    go->setAccessibilityLabel("EXAMPLES_GO");

    cell->setOutlets(image, go, label);
}

}  // namespace

void registerExamplesCellNibsIfNeeded() {
    // Each name is tested by itself, so repeated calls change nothing and a nib already registered
    // under either name stays in place.
    if (!platform::Nib::isRegistered(ExamplesCell::nibName)) {
        platform::Nib::registerNib(ExamplesCell::nibName, [](platform::NibContext& nib) {
            // The identifier given here must be the one the table dequeues with, or finished rows
            // would not be found for reuse.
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
    // Only the front object is looked at. A nib that cannot be instantiated, an empty one and a
    // front object of another class all leave `cell` null and end in the same fatal error.
    if (objects && !objects->empty()) cell = std::dynamic_pointer_cast<ExamplesCell>(objects->front());
    if (!cell) platform::fatalError("The nib " + name + " does not hold an examples cell");
    return cell;
}

void ExamplesCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // The example's text sits against the leading edge, on the right in a right-to-left row; the
    // formula itself reads left to right either way.
    if (exampleLabel_) {
        bool rtl = effectiveUserInterfaceLayoutDirection() == platform::LayoutDirection::rightToLeft;
        auto alignment = rtl ? platform::TextAlignment::right : platform::TextAlignment::left;
        // The comparison keeps layout passes that change nothing from writing to the label.
        if (exampleLabel_->textAlignment() != alignment) exampleLabel_->setTextAlignment(alignment);
    }
}

void ExamplesCell::setOutlets(std::shared_ptr<platform::ImageView> exampleImage,
                              std::shared_ptr<platform::Button> goButton, std::shared_ptr<platform::Label> exampleLabel) {
    // Until this has run the three getters return null, so their callers test the pointers.
    exampleImage_ = std::move(exampleImage);
    goButton_ = std::move(goButton);
    exampleLabel_ = std::move(exampleLabel);
}

}  // namespace norvalix
