// FirstAwakeLua: runs one Lua text at its creation and another in its first frame, through the
// Lua host (so the first of them starts the Lua environment when nothing has). Blank texts are
// skipped; a Lua error is not caught (the engine logs it). Main thread only.
#pragma once

#include "engine/Component.h"

#include <string>

namespace Tolvik {

class FirstAwakeLua : public engine::Component {
    ENGINE_OBJECT(FirstAwakeLua, "Tolvik.FirstAwakeLua", engine::Component)
public:
    static void DeclareFields(engine::FieldList<FirstAwakeLua>& fields);

    std::string awakeScript;
    std::string startScript;

protected:
    void Awake() override;
    void Start() override;
};

} // namespace Tolvik
