#include "ui/UITableViewCell.h"

#include "engine/Fields.h"

namespace UIKit {

void UITableViewCell::DeclareFields(engine::FieldList<UITableViewCell>& fields) {
    fields.Add("reuseIdentifier", &UITableViewCell::reuseIdentifier)
        .Add("isAutoResize", &UITableViewCell::isAutoResize)
        .Add("lifeCycle", &UITableViewCell::lifeCycle);
}

void UITableViewCell::Awake() { rectTransform = &engine::AsRectTransform(GetTransform()); }

} // namespace UIKit
