// Fits a UI rectangle to its content along each axis. The headless engine records the fit modes
// (UI code checks them) but runs no layout pass.
#pragma once

#include "engine/UIBehaviour.h"

namespace engine {

class ContentSizeFitter : public UIBehaviour {
    ENGINE_OBJECT(ContentSizeFitter, "Engine.ContentSizeFitter", UIBehaviour)
public:
    enum class FitMode : int { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
    static void DeclareFields(FieldList<ContentSizeFitter>& fields);

    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
};

} // namespace engine
