#include "engine/UIText.h"

#include "engine/Fields.h"

namespace engine {

void UIText::DeclareFields(FieldList<UIText>& fields) { fields.Add("text", &UIText::text); }

} // namespace engine
