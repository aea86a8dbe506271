// Pointer events: the record the event system hands to a handler, and the handler interfaces a
// component implements to receive presses, releases and clicks.
#pragma once

#include "engine/Math.h"

namespace engine {

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// One pointer event as the handler sees it.
struct PointerEventData {
    PointerButton button = PointerButton::Left;
    Vector2 position;      // screen position now
    Vector2 pressPosition; // screen position where the press began
    int clickCount = 0;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};

} // namespace engine
