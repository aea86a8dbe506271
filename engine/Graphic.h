// A drawn UI element: its colour and whether it catches pointer hits. Image is the plain one.
#pragma once

#include "engine/Math.h"
#include "engine/UIBehaviour.h"

namespace engine {

class Graphic : public UIBehaviour {
    ENGINE_OBJECT(Graphic, "Engine.Graphic", UIBehaviour)
public:
    static void DeclareFields(FieldList<Graphic>& fields);

    Color color = Color::White();
    bool raycastTarget = true;
};

class Image : public Graphic {
    ENGINE_OBJECT(Image, "Engine.Image", Graphic)
};

} // namespace engine
