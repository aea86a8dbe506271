// The engine's UI text label: a line of text shown in the UI. This headless engine draws nothing;
// the label holds its text for whoever reads it (tests, tools).
//
//   label->text = "100%";
//
// Main thread only.
#pragma once

#include <string>

#include "engine/Component.h"

namespace engine {

class UIText : public Component {
    ENGINE_OBJECT(UIText, "Engine.UIText", Component)
public:
    static void DeclareFields(FieldList<UIText>& fields);

    std::string text;
};

} // namespace engine
