// The component base class of every table-view cell, and the table's enumerations.
#pragma once

#include "engine/RectTransform.h"
#include "engine/UIBehaviour.h"

#include <string>

namespace UIKit {

enum class UITableViewDirection : int { TopToBottom = 0, RightToLeft = 1 };

// Where the cells of a grid's last, partial row stand.
enum class UIGridViewAlignment : int { RightOrTop = 0, LeftOrBottom = 1, Center = 2 };

// What the table does with a cell whose index leaves the visible range.
enum class UITableViewCellLifeCycle : int {
    RecycleWhenDisappeared = 0, // back into its reuse queue
    RecycleWhenReloaded = 1,    // stays live until the next full unload
    DestroyWhenDisappeared = 2, // destroyed, never pooled
};

class UITableViewCell : public engine::UIBehaviour {
    ENGINE_OBJECT(UITableViewCell, "UIKit.UITableViewCell", engine::UIBehaviour)
public:
    static void DeclareFields(engine::FieldList<UITableViewCell>& fields);

    // Taken in the creation callback; the table places and sizes the cell through it.
    engine::Ref<engine::RectTransform> rectTransform;
    std::string reuseIdentifier;
    bool isAutoResize = false;
    UITableViewCellLifeCycle lifeCycle = UITableViewCellLifeCycle::RecycleWhenDisappeared;

    // Reads the object's transform as a UI rectangle (std::bad_cast when it is none). A subclass
    // that overrides it must call it.
    void Awake() override;
};

} // namespace UIKit
