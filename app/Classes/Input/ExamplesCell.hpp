#pragma once
// A row of the input screen's examples list: a typeset picture of the example and its Go button.
// From the nib "ExamplesCell", or "ExamplesCellMatrix" for a matrix example (a taller picture).
// When the example has no picture in the bundle the row shows the example's LaTeX in
// `exampleLabel` instead. The example is on the leading side and Go on the trailing side, so a
// right-to-left row has Go at the left and its text against the right edge.
//
// Thread: main queue only.
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TableViewCell.hpp"

#include <memory>
#include <string>

namespace norvalix {

class ExamplesCell : public platform::TableViewCell {
public:
    static constexpr const char* nibName = "ExamplesCell";
    static constexpr const char* matrixNibName = "ExamplesCellMatrix";
    static constexpr const char* cellIdentifier = "DetailCell";
    static constexpr const char* matrixCellIdentifier = "DetailCellMatrix";

    ExamplesCell();
    ~ExamplesCell() override;

    // The first object of the nib of that name ("ExamplesCell" or "ExamplesCellMatrix").
    static std::shared_ptr<ExamplesCell> fromNib(const std::string& nibName);

    platform::ImageView* exampleImage() const { return exampleImage_.get(); }
    platform::Button* goButton() const { return goButton_.get(); }
    platform::Label* exampleLabel() const { return exampleLabel_.get(); }

    void setOutlets(std::shared_ptr<platform::ImageView> exampleImage, std::shared_ptr<platform::Button> goButton,
                    std::shared_ptr<platform::Label> exampleLabel);

    // Aligns the example's text to the row's leading edge.
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> exampleImage_;
    std::shared_ptr<platform::Button> goButton_;
    std::shared_ptr<platform::Label> exampleLabel_;
};

// Registers the nibs "ExamplesCell" and "ExamplesCellMatrix" unless registered already.
void registerExamplesCellNibsIfNeeded();

}  // namespace norvalix
