// The pointer-event dispatcher (handler search up the parents, gestures, failing handlers) and the
// scriptable physics contact source (enter/stay/exit, triggers, cancelled and dropped contacts).
#include "engine/Collision.h"
#include "engine/ContactSource.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/EventSystem.h"
#include "engine/Time.h"
#include "engine/UIButton.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace engine;

// Points at the running fixture's list, so that probes created by the engine can write to it. It
// is set in SetUp and cleared in TearDown, and Note must be called only between the two.
std::vector<std::string>* gEvents = nullptr;
void Note(const std::string& s) { gEvents->push_back(s); }

class PointerProbe : public Component,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IDragHandler {
    ENGINE_OBJECT(PointerProbe, "Test.PointerProbe", Component)
public:
    std::string label;
    bool fail = false;
    void OnPointerDown(PointerEventData&) override {
        // Throws before noting, so a failed press leaves no entry in the events. Only the press
        // can fail; drag and release still note theirs.
        if (fail) throw std::runtime_error("down failed");
        Note(label + ".down");
    }
    void OnPointerUp(PointerEventData&) override { Note(label + ".up"); }
    // The x position is cut to a whole number, so a move to x = 4 is noted as "drag4".
    void OnDrag(PointerEventData& e) override { Note(label + ".drag" + std::to_string(int(e.position.x))); }
};

class ContactProbe : public Component, public ICollisionListener, public ITriggerListener {
    ENGINE_OBJECT(ContactProbe, "Test.ContactProbe", Component)
public:
    // The collision names the other object: "enter B" is written by the probe on A.
    void OnCollisionEnter(Collision& c) override { Note("enter " + c.gameObject->GetName()); }
    void OnCollisionStay(Collision& c) override { Note("stay " + c.gameObject->GetName()); }
    void OnCollisionExit(Collision& c) override { Note("exit " + c.gameObject->GetName()); }
    void OnTriggerEnter(Collider& other) override { Note("trigger " + other.GetGameObject().GetName()); }
};

class EventSystemContactsTest : public ::testing::Test {
protected:
    Engine eng;
    LogCapture log;
    std::vector<std::string> events;
    void SetUp() override { gEvents = &events; }
    void TearDown() override { gEvents = nullptr; }
    // A frame as long as one fixed step, so the tests can follow contacts step by step.
    void Step() { eng.RunFrame(Time::fixedDeltaTime()); }
};

TEST_F(EventSystemContactsTest, PointerEventsGoToTheNearestHandlingObject) {
    GameObject* panel = GameObject::Create("Panel");
    auto* first = panel->AddComponent<PointerProbe>();
    first->label = "first";
    auto* off = panel->AddComponent<PointerProbe>();
    off->label = "off";
    off->SetEnabled(false);
    auto* failing = panel->AddComponent<PointerProbe>();
    failing->label = "failing";
    failing->fail = true;
    GameObject* icon = GameObject::Create("Icon");
    icon->SetParent(panel);

    // The icon has no handler, so the search climbs to its parent. The result is the object that
    // handles the event, not one of its components.
    EXPECT_EQ(EventSystem::GetEventHandler<IDragHandler>(icon), panel);
    EventSystem system;
    system.Press(icon, {1, 1});
    system.Move({4, 1});
    system.Release(icon, {4, 1});
    // All three probes sit on the panel. The disabled one notes nothing. The failing one throws on
    // the press, which is logged once, and it still receives the drag and the release that follow.
    EXPECT_EQ(events, (std::vector<std::string>{"first.down", "first.drag4", "failing.drag4", "first.up",
                                                "failing.up"}));
    EXPECT_EQ(log.Count(LogType::Exception, "down failed"), 1);
    EXPECT_FALSE(system.IsPressed());
}

TEST_F(EventSystemContactsTest, TheEnginesButtonIsPressedAndClickedThroughAGesture) {
    GameObject* go = GameObject::Create("Button");
    auto* button = go->AddComponent<UIButton>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    EventSystem system;
    system.Press(go, {0, 0});
    EXPECT_TRUE(button->IsPressed());
    system.Release(go, {0, 0});
    EXPECT_FALSE(button->IsPressed());
    system.Press(go, {0, 0});
    // Letting go over another object ends the gesture without a click, so two presses give one
    // click.
    system.Release(GameObject::Create("Elsewhere"), {0, 0});
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemContactsTest, ContactsRaiseEnterStayExitAfterFixedSteps) {
    // Declared after the fixture's engine exists and destroyed before it.
    ContactSource contacts;
    GameObject* a = GameObject::Create("A");
    a->AddComponent<ContactProbe>();
    auto* ca = a->AddComponent<Collider>();
    GameObject* b = GameObject::Create("B");
    auto* cb = b->AddComponent<Collider>();
    b->AddComponent<ContactProbe>();

    contacts.Begin(ca, cb);
    Step();
    contacts.End(ca, cb);
    contacts.Begin(ca, cb); // ended and begun again before the step: still touching
    Step();
    // The colliders are given in the opposite order to Begin, and this still ends the same
    // contact. The exits keep the order of the enters, with A's probe first.
    contacts.End(cb, ca);
    Step();
    // With the contact over, a further step raises nothing, so the exit comes once.
    Step();
    EXPECT_EQ(events,
              (std::vector<std::string>{"enter B", "enter A", "stay B", "stay A", "exit B", "exit A"}));
    EXPECT_EQ(contacts.ContactCount(), 0u);

    events.clear();
    contacts.Begin(ca, cb);
    contacts.End(ca, cb); // never reported
    Step();
    // One trigger collider is enough to turn the contact into a trigger contact for both sides; ca
    // stays an ordinary collider.
    cb->isTrigger = true;
    contacts.Begin(ca, cb);
    Step();
    // Destruction waits for the end of the frame, which is why the contact takes two more steps to
    // go.
    Object::Destroy(b);
    Step(); // b is gone at the end of that frame
    Step(); // the contact is dropped without an exit
    EXPECT_EQ(events, (std::vector<std::string>{"trigger B", "trigger A"}))
        << "each side gets the other's collider";
    EXPECT_EQ(contacts.ContactCount(), 0u);
}

} // namespace
