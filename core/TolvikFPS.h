// The frame-rate overlay: measures frames per second over intervals of real time and draws the
// result as "FPS:<n>" in a corner of the screen.
//
//   Tolvik::TolvikFPS::Instance()->SetPosForFPS(2, 32);  // top right, font size 32
//
// Main thread only.
#pragma once

#include "core/Singleton.h"
#include "engine/Math.h"

namespace Tolvik {

class TolvikFPS : public Singleton<TolvikFPS> {
    ENGINE_OBJECT(TolvikFPS, "Tolvik.TolvikFPS", engine::Component)
public:
    static void DeclareFields(engine::FieldList<TolvikFPS>& fields);

    // Measuring interval in seconds of real time.
    float f_UpdateInterval = 0.5f;

    // Places the label in a corner: 2 top right, 3 bottom left, 4 bottom right, anything else top
    // left; and sets its font size.
    void SetPosForFPS(int pos, int fontSize);
    // Destroys the overlay's object at the end of the frame.
    void DestroyFPS();
    void Dispose() {}

protected:
    void Start() override;
    void Update() override;
    void OnGUI() override;

private:
    float f_LastInterval = 0;
    int i_Frames = 0;
    float f_Fps = 0;
    engine::Rect rectPosition{20, 15, 125, 40};
    int fpsFontSize = 28;
    int startFrame_ = -1; // the frame of Start
};

} // namespace Tolvik
