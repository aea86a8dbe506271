// Base class of the engine's UI components (scroll areas, layout, graphics) and of UI components
// built on them. It adds nothing of its own; UI code derives from it to say what it is.
#pragma once

#include "engine/Component.h"

namespace engine {

class UIBehaviour : public Component {
    ENGINE_OBJECT(UIBehaviour, "Engine.UIBehaviour", Component)
};

} // namespace engine
