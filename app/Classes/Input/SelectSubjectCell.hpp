#pragma once
// A row of the subject list: the subject's title. From the nib "SelectSubjectCell".
// Thread: main queue only.
#include "platform/ui/Label.hpp"
#include "platform/ui/TableViewCell.hpp"

#include <memory>

namespace norvalix {

class SelectSubjectCell : public platform::TableViewCell {
public:
    static constexpr const char* nibName = "SelectSubjectCell";

    SelectSubjectCell();
    ~SelectSubjectCell() override;

    // The first object of the nib "SelectSubjectCell".
    static std::shared_ptr<SelectSubjectCell> fromNib();

    platform::Label* title() const { return title_.get(); }
    void setTitleOutlet(std::shared_ptr<platform::Label> title) { title_ = std::move(title); }

private:
    std::shared_ptr<platform::Label> title_;
};

}  // namespace norvalix
