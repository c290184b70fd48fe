#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/ui/event_system.h"
#include "match/tasks_manager.h"

#include <array>
#include <string>
#include <vector>

namespace engine {
class Camera;
class Collider;
class GameObject;
class Image;
class ParticleSystem;
class Renderer;
class Rigidbody;
class Transform;
} // namespace engine

namespace match {

class WireTaskBase;
class WireTaskTarget;

// Four coloured bases on one side, four targets in another order on the other: each base's wire is
// dragged onto the target of its colour.
class WiresTaskLogic : public TaskLogic {
public:
    std::array<std::string, 4> basesMaterials{"Tasks/WireRed", "Tasks/WireBlue", "Tasks/WireYellow",
                                              "Tasks/WirePink"};
    std::array<std::string, 4> wiresMaterials{"Tasks/WireRed", "Tasks/WireBlue", "Tasks/WireYellow",
                                              "Tasks/WirePink"};
    std::array<engine::Handle<WireTaskBase>, 4> bases;
    std::array<engine::Handle<WireTaskTarget>, 4> targets;
    std::array<bool, 4> connectedWires{false, false, false, false};

    void Init() override;
    // A base's wire was dropped on a matching target.
    void OnWireConnected(int colorIndex);
};

class WireTaskBase : public engine::Component,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler {
public:
    engine::Handle<engine::GameObject> wire;
    engine::Handle<WiresTaskLogic> wiresTask;
    int colorIndex = 0;
    bool connected = false;

    void RememberWire();
    void RestoreWire();
    // Stretches the wire from the base to a world point.
    void StretchTo(engine::Vector3 point);

    void OnBeginDrag(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;

private:
    engine::Vector3 wireLocalPosition_{};
    engine::Quaternion wireLocalRotation_ = engine::Quaternion::identity();
    engine::Vector3 wireLocalScale_{1.0f, 1.0f, 1.0f};
};

class WireTaskTarget : public engine::Component, public engine::IDropHandler {
public:
    engine::Handle<WiresTaskLogic> wiresTask;
    int colorIndex = 0;

    void OnDrop(engine::PointerEventData& data) override;
};

// A dry plant turns healthy while the player holds the pointer down on it to water it.
class PlantsTaskLogic : public TaskLogic,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IPointerMoveHandler {
public:
    engine::Handle<engine::Renderer> plantsRenderer;
    engine::Handle<engine::GameObject> wateringPST;
    engine::Handle<engine::ParticleSystem> wateringPS;
    float timeToFill = 3.0f;
    engine::Color healthyColor{0.2f, 0.75f, 0.2f, 1.0f};
    engine::Color dryColor{0.55f, 0.4f, 0.2f, 1.0f};
    float xWateringPositionMult = 0.3f;
    float xWateringPositionRange = 0.25f;
    float fillAmount = 0.0f;
    bool isWatering = false;

    void Init() override;
    void Update() override;
    void OnPointerDown(engine::PointerEventData& data) override;
    void OnPointerUp(engine::PointerEventData& data) override;
    void OnPointerMove(engine::PointerEventData& data) override;

private:
    void ApplyColor();
};

// A kicker sways left and right and kicks the ball at a random moment; the player keeps the goal by
// dragging the goalkeeper into its path.
class SoccerTaskLogic : public TaskLogic {
public:
    engine::Handle<engine::GameObject> enemyT;
    engine::Handle<engine::GameObject> ballT;
    engine::Handle<engine::Rigidbody> ballRB;
    engine::Handle<engine::GameObject> ballTrail;
    float maxX = 0.12f;
    float movementSpeed = 2.5f;
    float minTime = 1.0f;
    float maxTime = 2.5f;
    float ballSpeed = 1.5f;

    void Init() override;
    void FixedUpdate() override;
    // Real time of the kick; before it the ball stays at the kicker's feet.
    double kickTime() const { return kickTime_; }
    bool kicked() const { return kicked_; }
    void OnBallTouched(engine::Collider* other);

private:
    double kickTime_ = 0.0;
    bool started_ = false;
    bool kicked_ = false;
};

class SoccerTaskBall : public engine::Component {
public:
    engine::Handle<SoccerTaskLogic> soccerTaskLogic;
    void OnTriggerEnter(engine::Collider* other) override;
};

class SoccerTaskPlayer : public engine::Component,
                         public engine::IBeginDragHandler,
                         public engine::IDragHandler,
                         public engine::IEndDragHandler {
public:
    bool isDragging = false;
    float maxX = 0.1f;
    float sensitivity = 0.1f;

    void OnBeginDrag(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;
    void FixedUpdate() override;

private:
    // The pointer's travel since the last physics step.
    float pendingDeltaX_ = 0.0f;
};

// File icons scattered over a screen, dragged one by one into a trash can.
class DeleteFilesTaskLogic : public TaskLogic {
public:
    engine::Handle<engine::GameObject> canvas;
    // The camera the screen is drawn through: the overlay camera the game sits under.
    engine::Handle<engine::Camera> canvasCamera;
    std::vector<engine::Handle<engine::GameObject>> folders;
    engine::Handle<engine::GameObject> folderPositionsParent;

    void Init() override;
    void OnFolderDeleted(engine::GameObject* folder);
};

class DeleteFilesTaskFolderUI : public engine::Component,
                                public engine::IBeginDragHandler,
                                public engine::IDragHandler,
                                public engine::IEndDragHandler {
public:
    engine::Handle<engine::Image> image;
    engine::Color draggingColor{0.6f, 0.8f, 1.0f, 1.0f};

    void OnBeginDrag(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;
};

class DeleteFilesTaskTrashCanUI : public engine::Component,
                                  public engine::IPointerEnterHandler,
                                  public engine::IPointerExitHandler,
                                  public engine::IDropHandler {
public:
    engine::Handle<DeleteFilesTaskLogic> taskLogic;
    engine::Handle<engine::GameObject> outline;

    void OnPointerEnter(engine::PointerEventData& data) override;
    void OnPointerExit(engine::PointerEventData& data) override;
    void OnDrop(engine::PointerEventData& data) override;
};

// Registers the four mini-game templates (the names TaskTemplateFor gives).
void RegisterTaskTemplates();

} // namespace match
