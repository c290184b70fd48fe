// Feeds arbitrary numbers (NaN, infinities, huge and negative values among them) to the places where
// game code and data hand sizes to the engine: collider shapes, controller slope limits and moves,
// physics queries, layout groups' sizes, spacings and counts, and the UI painter. The build adds
// -fsanitize=float-cast-overflow, so a non-finite or huge value cast to an integer is a fault; so
// are a crash, a sanitizer report and a non-finite rectangle that reaches the draw list.
//
// Input: a stream of little-endian 32-bit values, read as floats or ints where needed (0 once it
// runs out). The seeds are the rows of the engine suite's physics, controller and layout tables.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/platform/time.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_raster.h"
#include "engine/ui/ui_system.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"

namespace {

using namespace engine;

// Reads the input front to back without owning it; the bytes must outlive the reader. The position
// never passes the end.
class Numbers {
public:
    Numbers(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t Bits() {
        std::uint32_t v = 0;
        if (at_ + 4 <= size_) {
            std::memcpy(&v, data_ + at_, 4);
            at_ += 4;
        } else {
            // Drops a tail of one to three bytes. With 6 bytes, the first call reads four, and the
            // second moves to the end and gives 0, as do all later calls.
            at_ = size_;
        }
        return v;
    }
    float F() {
        const std::uint32_t bits = Bits();
        float f;
        // Copies the bit pattern instead of converting the value, which is how NaN and infinities
        // get in: 0x7F800000 becomes positive infinity.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // The upper half of the range turns negative: 0xFFFFFFFF becomes -1.
    int I() { return static_cast<int>(Bits()); }
    // Braces evaluate left to right, so x, y and z take consecutive values from the stream in that
    // order.
    Vector3 V() { return {F(), F(), F()}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool Finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// One runtime serves the whole process, built on the first call. Every call also moves the clock
// on by 0.02 seconds, so two calls per input put 0.04 seconds between steps.
Runtime& TheRuntime() {
    static auto clock = std::make_shared<ManualClock>(100.0);
    static Runtime runtime([] {
        RuntimeOptions options;
        options.clock = clock;
        return options;
    }());
    clock->Advance(0.02);
    return runtime;
}

// Hangs everything under one root, so that a single destroy at the end empties the shared world
// for the next input.
void FeedPhysics(Numbers& in) {
    GameObject* root = GameObject::Create("Physics");
    for (int i = 0; i < 3; ++i) {
        GameObject* o = GameObject::Create("Box", root);
        o->transform()->SetPosition(in.V());
        o->AddComponent<BoxCollider>()->size = in.V();
        GameObject* s = GameObject::Create("Sphere", root);
        s->transform()->SetPosition(in.V());
        s->AddComponent<SphereCollider>()->radius = in.F();
    }
    GameObject* player = GameObject::Create("Player", root);
    player->transform()->SetPosition(in.V());
    auto* controller = player->AddComponent<CharacterController>();
    controller->slopeLimit = in.F();
    controller->radius = 0.5f;
    controller->height = 2.0f;
    // No frame is stepped in this function, so the positions set above are handed to physics here,
    // ahead of the moves and queries.
    Physics::SyncTransforms();
    for (int i = 0; i < 4; ++i) {
        controller->Move(in.V());
    }
    RaycastHit hit;
    Physics::Raycast(Ray(in.V(), in.V()), &hit, in.F());
    std::array<RaycastHit, 8> hits{};
    Physics::RaycastNonAlloc(Ray(in.V(), in.V()), hits, in.F());
    std::array<Collider*, 8> found{};
    Physics::OverlapSphereNonAlloc(in.V(), in.F(), found);
    // Immediate, because a queued destroy would leave these objects in place until the step in
    // FeedLayout.
    GameObject::DestroyImmediate(root);
}

void FeedLayout(Numbers& in) {
    GameObject* canvasObject = GameObject::Create("Canvas");
    canvasObject->AddComponent<Canvas>();
    auto place = [](const char* name, GameObject* parent, Vector2 size) {
        GameObject* o = GameObject::Create(name, parent);
        RectTransform* rect = RectOf(o);
        // With both anchors on one point nothing stretches with the parent, so the size delta is
        // the size itself.
        rect->SetAnchors({0, 0}, {0, 0});
        rect->SetPivot({0, 0});
        rect->SetSizeDelta(size);
        return o;
    };
    GameObject* column = place("Column", canvasObject, {200, 400});
    auto* vertical = column->AddComponent<VerticalLayoutGroup>();
    vertical->spacing = in.F();
    vertical->padding = {in.I(), in.I(), in.I(), in.I()};
    // Makes the column's height follow from its children, spacing and padding, so that extreme
    // values flow into a computed rectangle.
    column->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    GameObject* row = place("Row", canvasObject, {in.F(), in.F()});
    row->AddComponent<HorizontalLayoutGroup>()->spacing = in.F();
    GameObject* grid = place("Grid", canvasObject, {200, 200});
    auto* cells = grid->AddComponent<GridLayoutGroup>();
    cells->spacing = {in.F(), in.F()};
    cells->cellSize = {in.F(), in.F()};
    cells->constraintCount = in.I();
    // The remainder keeps the enum within 0 to 2, while the count above goes in raw and may be
    // zero or negative.
    cells->constraint = static_cast<GridLayoutGroup::Constraint>(in.Bits() % 3);
    for (GameObject* parent : {column, row, grid}) {
        for (int i = 0; i < 3; ++i) {
            GameObject* child = place("Child", parent, {in.F(), in.F()});
            child->AddComponent<Image>();
            auto* wish = child->AddComponent<LayoutElement>();
            wish->minWidth = in.F();
            wish->preferredWidth = in.F();
            wish->preferredHeight = in.F();
            wish->flexibleWidth = in.F();
        }
    }
    Runtime& runtime = TheRuntime();
    runtime.Step();
    const FrameRecord& frame = runtime.world().state().frame;
    for (const UiDrawCommand& c : frame.uiDrawList) {
        if (c.kind == UiDrawKind::Rect && IsPaintable(c) && !Finite(c.rect)) {
            std::abort();
        }
    }
    // Copied because the frame record is const here and one more command has to be added.
    std::vector<UiDrawCommand> commands = frame.uiDrawList;
    UiDrawCommand wild;
    // Bypasses layout and the finite check above, so the rasterizer meets the raw numbers itself.
    wild.rect = {in.F(), in.F(), in.F(), in.F()};
    wild.clipped = (in.Bits() & 1) != 0;
    wild.clip = {in.F(), in.F(), in.F(), in.F()};
    commands.push_back(wild);
    std::vector<std::uint8_t> rgba;
    if (UiSystem* ui = runtime.world().Get<UiSystem>()) {
        RasterizeUi(commands, ui->fonts(), 64, 64, 1, rgba);
    }
    GameObject::DestroyImmediate(canvasObject);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Called for its effect: the runtime has to exist before FeedPhysics creates its first object.
    TheRuntime();
    // Both feeders share one cursor. Physics takes the first 64 values, or 256 bytes, and layout
    // the next 77, so input beyond 564 bytes is not read. Adding a read anywhere shifts the
    // meaning of everything after it in existing seeds.
    Numbers in(data, size);
    FeedPhysics(in);
    FeedLayout(in);
    return 0;
}
