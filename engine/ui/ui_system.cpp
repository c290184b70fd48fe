#include "engine/ui/ui_system.h"

#include "engine/assets/catalogue.h"
#include "engine/base/exception_barrier.h"
#include "engine/base/log.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui_raster.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <algorithm>

namespace engine {

namespace {

bool Shown(const GameObject* object) {
    return object != nullptr && object->IsAlive() && object->activeSelf();
}

// Whether a layout group on the element places its children (and so reads their sizes).
bool PlacesChildren(const RectTransform& rect) {
    const auto& components = rect.uiComponents();
    const auto& kinds = rect.uiKinds();
    for (std::size_t i = 0; i < components.size(); ++i) {
        const UiComponent* ui = components[i].Get();
        if (ui != nullptr && ui->enabled() && (kinds[i] & RectTransform::kLayoutGroupUi) != 0) {
            return true;
        }
    }
    return false;
}

// True when nothing of `r` shows through `clip` (touching edges show nothing).
bool OutsideOf(const Rect& r, const Rect& clip) {
    return clip.width <= 0.0f || clip.height <= 0.0f || r.xMax() <= clip.xMin() || r.xMin() >= clip.xMax() ||
           r.yMax() <= clip.yMin() || r.yMin() >= clip.yMax();
}

void AddRect(StateHasher& hash, const Rect& r) {
    hash.Add(r.x);
    hash.Add(r.y);
    hash.Add(r.width);
    hash.Add(r.height);
}

// The camera whose view a root canvas is part of, while that camera draws to the screen.
const Camera* ViewCamera(const Canvas* canvas) {
    const Camera* camera = canvas->worldCamera.Get();
    return camera != nullptr && camera->isActiveAndEnabled() && camera->targetTexture.empty() ? camera
                                                                                              : nullptr;
}

struct EmitState {
    float alpha = 1.0f;
    bool blocks = true;
    bool clipped = false;
    Rect clip;
};

} // namespace

UiSystem::UiSystem(World& world) : world_(world), fonts_(std::make_unique<FreeTypeFontMetrics>()) {
    fonts_->SetResolver([&world](std::string_view name) -> std::optional<std::string> {
        Catalogue* catalogue = world.Get<Catalogue>();
        const Font* font = catalogue != nullptr ? catalogue->FindFont(name) : nullptr;
        return font != nullptr && !font->file.empty() ? std::optional<std::string>(font->file) : std::nullopt;
    });
    world_.state().rasterizeUi = [this](int width, int height, int scale, std::vector<std::uint8_t>& pixels) {
        RasterizeUi(drawList_, fonts(), width, height, scale, pixels);
    };
}

UiSystem::~UiSystem() {
    world_.state().rasterizeUi = nullptr;
}

UiSystem* UiSystem::Current() {
    return CurrentSystem<UiSystem>();
}

void UiSystem::RegisterCanvas(Canvas* canvas) {
    for (const auto& h : canvases_) {
        if (h.Get() == canvas) {
            return;
        }
    }
    canvas->order_ = ++nextOrder_;
    canvas->built_ = false;
    canvases_.emplace_back(canvas);
    composedFrom_ = 0;
}

void UiSystem::UnregisterCanvas(Canvas* canvas) {
    std::erase_if(canvases_, [&](const Handle<Canvas>& h) { return !h || h.Get() == canvas; });
    composedFrom_ = 0;
}

std::vector<Canvas*> UiSystem::SortedRoots() const {
    std::vector<Canvas*> roots;
    for (const auto& h : canvases_) {
        Canvas* canvas = h.Get();
        if (canvas != nullptr && canvas->isActiveAndEnabled() && canvas->isRootCanvas()) {
            roots.push_back(canvas);
        }
    }
    // The cameras' views first, in the cameras' drawing order; the canvases over every camera last.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        const Camera* ca = ViewCamera(a);
        const Camera* cb = ViewCamera(b);
        if ((ca == nullptr) != (cb == nullptr)) {
            return ca != nullptr;
        }
        if (ca != nullptr && ca != cb) {
            return ca->depth != cb->depth ? ca->depth < cb->depth : ca->instanceId() < cb->instanceId();
        }
        return a->sortOrder != b->sortOrder ? a->sortOrder < b->sortOrder : a->order_ < b->order_;
    });
    return roots;
}

std::vector<std::uint64_t> UiSystem::ViewCameras(const std::vector<Canvas*>& roots) {
    std::vector<std::uint64_t> cameras;
    cameras.reserve(roots.size());
    for (const Canvas* canvas : roots) {
        const Camera* camera = ViewCamera(canvas);
        cameras.push_back(camera != nullptr ? camera->instanceId() : 0);
    }
    return cameras;
}

void UiSystem::UpdateCanvases() {
    ++checkCount_;
    std::erase_if(canvases_, [](const Handle<Canvas>& h) { return !h; });
    const std::vector<Canvas*> roots = SortedRoots();
    std::vector<std::uint64_t> cameras = ViewCameras(roots);
    bool rebuilt = roots != drawOrder_ || cameras != drawCameras_;
    for (Canvas* canvas : roots) {
        PlaceRoot(*canvas);
        const Digests digests = Digest(*canvas);
        if (!canvas->built_ || digests.all != canvas->builtHash_) {
            Build(*canvas, !canvas->built_ || digests.layout != canvas->builtLayoutHash_, digests);
            rebuilt = true;
        }
    }
    if (rebuilt || composedFrom_ == 0) {
        drawList_.clear();
        for (std::size_t i = 0; i < roots.size(); ++i) {
            const std::size_t first = drawList_.size();
            drawList_.insert(drawList_.end(), roots[i]->commands_.begin(), roots[i]->commands_.end());
            for (std::size_t c = first; c < drawList_.size(); ++c) {
                drawList_[c].camera = cameras[i];
            }
        }
        drawOrder_ = roots;
        drawCameras_ = std::move(cameras);
        composedFrom_ = buildCount_ + 1;
    }
}

void UiSystem::UpdateCanvasesForInput() {
    const std::vector<Canvas*> roots = SortedRoots();
    const bool unbuilt = std::any_of(roots.begin(), roots.end(), [](const Canvas* c) { return !c->built_; });
    if (unbuilt || roots != drawOrder_ || ViewCameras(roots) != drawCameras_ || composedFrom_ == 0) {
        UpdateCanvases();
    }
}

void UiSystem::PlaceRoot(Canvas& canvas) {
    RectTransform* root = canvas.rectTransform();
    const ScreenState& screen = world_.state().screen;
    // A root canvas covers the screen: its lower-left corner is the screen's origin.
    root->SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
    root->SetPivot({0.0f, 0.0f});
    root->SetSizeDelta({static_cast<float>(screen.width), static_cast<float>(screen.height)});
    Transform* t = root->transform();
    if (t->position() != Vector3::zero()) {
        t->SetPosition(Vector3::zero());
    }
}

// `all` takes everything drawn or laid out, the returned value (of the subtree) only what a layout
// reads or writes: the rectangles' own settings, each component's layout settings and which children
// show, but a position only where a layout group sets it (a layout reads sizes, never positions, so a
// scrolled or moved element needs no new layout; one moved inside a group is put back by it). Each
// element keeps its own and its subtree's layout values, to find what changed since the last layout;
// `commit` (non-zero) records them as those of that layout.
std::uint64_t UiSystem::HashTree(RectTransform* rect, StateHasher& all, bool placedByGroup,
                                 std::uint64_t commit, std::uint64_t parentVersion) {
    const GameObject* object = rect->gameObject();
    const Transform* transform = object->transform();
    all.Add(object->instanceId());
    all.Add(rect->version());
    // The transform's version (the newest stamp on it or above it) moves with every set there; the
    // walk carries the parent's down instead of climbing to the root for each element.
    const std::uint64_t version = std::max(transform->localVersion(), parentVersion);
    all.Add(version);
    StateHasher own;
    own.Add(object->instanceId());
    own.Add(rect->anchorMin());
    own.Add(rect->anchorMax());
    own.Add(rect->pivot());
    own.Add(rect->sizeDelta());
    if (placedByGroup) {
        own.Add(transform->localPosition());
    }
    bool placesChildren = false;
    const auto& components = rect->uiComponents();
    const auto& kinds = rect->uiKinds();
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (const UiComponent* ui = components[i].Get()) {
            all.Add(ui->enabled());
            ui->HashState(all);
            own.Add(ui->enabled());
            ui->HashLayoutState(own);
            placesChildren =
                placesChildren || (ui->enabled() && (kinds[i] & RectTransform::kLayoutGroupUi) != 0);
        }
    }
    all.Add(std::uint64_t{0x5C0FEu});
    StateHasher below;
    for (const GameObject* child : object->children()) {
        if (Shown(child)) {
            if (auto* childRect = RectTransform::Find(child)) {
                own.Add(child->instanceId());
                below.Add(HashTree(childRect, all, placesChildren, commit, version));
            }
        }
    }
    all.Add(std::uint64_t{0xE0Du});
    StateHasher subtree;
    subtree.Add(own.value());
    subtree.Add(below.value());
    rect->layoutNow_ = {own.value(), subtree.value()};
    if (commit != 0) {
        rect->layoutBuilt_ = rect->layoutNow_;
        rect->layoutBuiltIn_ = commit;
    }
    return subtree.value();
}

UiSystem::Digests UiSystem::Digest(Canvas& canvas, std::uint64_t commit) const {
    const ScreenState& screen = world_.state().screen;
    StateHasher all;
    StateHasher layout;
    all.Add(screen.width);
    all.Add(screen.height);
    layout.Add(screen.width);
    layout.Add(screen.height);
    RectTransform* root = canvas.rectTransform();
    const Transform* above = root->transform()->parent();
    layout.Add(HashTree(root, all, false, commit, above != nullptr ? above->version() : 0));
    return {all.value(), layout.value()};
}

void UiSystem::CollectLayoutRoots(RectTransform* rect, const RectTransform* root, std::uint64_t laidOut,
                                  std::vector<RectTransform*>& roots) {
    const bool known = rect->layoutBuiltIn_ == laidOut;
    if (known && rect->layoutBuilt_.subtree == rect->layoutNow_.subtree) {
        return; // nothing below changed
    }
    if (!known || rect->layoutBuilt_.own != rect->layoutNow_.own) {
        // A group reads its children's sizes, and a group above it that group's: the layout root of a
        // change is the highest element up a chain of groups.
        RectTransform* top = rect;
        while (top != root) {
            RectTransform* parent = top->parentRect();
            if (parent == nullptr || !PlacesChildren(*parent)) {
                break;
            }
            top = parent;
        }
        roots.push_back(top);
        return;
    }
    for (GameObject* child : rect->gameObject()->children()) {
        if (Shown(child)) {
            if (auto* childRect = RectTransform::Find(child)) {
                CollectLayoutRoots(childRect, root, laidOut, roots);
            }
        }
    }
}

void UiSystem::Build(Canvas& canvas, bool layout, Digests digests) {
    RectTransform* root = canvas.rectTransform();
    if (layout) {
        std::vector<RectTransform*> roots;
        if (canvas.built_ && canvas.laidOut_ != 0) {
            CollectLayoutRoots(root, root, canvas.laidOut_, roots);
        } else {
            roots.push_back(root);
        }
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
        for (RectTransform* top : roots) {
            // A root inside another one is laid out with it.
            bool inner = false;
            for (RectTransform* above = top->parentRect(); above != nullptr && !inner;
                 above = above->parentRect()) {
                inner = std::binary_search(roots.begin(), roots.end(), above);
            }
            if (!inner) {
                LayoutRebuilder::Rebuild(top, *fonts_);
                LayoutRebuilder::SyncPositions(top);
            }
        }
    }

    // The last build's commands: an element whose drawn state is unchanged moves its own over.
    std::vector<UiDrawCommand> previous;
    previous.swap(canvas.commands_);
    canvas.commands_.reserve(previous.size());
    const std::uint64_t previousBuild = canvas.built_ ? canvas.buildId_ : 0;
    const std::uint64_t thisBuild = ++buildCount_;
    canvas.hits_.clear();
    std::vector<const Graphic*> graphics; // of the elements on the path being drawn
    auto emit = [&](auto&& self, RectTransform* rect, EmitState state) -> void {
        GameObject* object = rect->gameObject();
        const std::size_t firstGraphic = graphics.size();
        bool masks = false;
        const auto& components = rect->uiComponents();
        const auto& kinds = rect->uiKinds();
        for (std::size_t i = 0; i < components.size(); ++i) {
            const UiComponent* ui = components[i].Get();
            if (ui == nullptr) {
                continue;
            }
            const std::uint8_t kind = kinds[i];
            if ((kind & RectTransform::kGraphicUi) != 0) {
                graphics.push_back(static_cast<const Graphic*>(ui));
            } else if ((kind & RectTransform::kCanvasGroupUi) != 0) {
                const auto* group = static_cast<const CanvasGroup*>(ui);
                if (group->enabled()) {
                    state.alpha = group->ignoreParentGroups ? group->alpha : state.alpha * group->alpha;
                    state.blocks = group->ignoreParentGroups ? group->blocksRaycasts
                                                             : state.blocks && group->blocksRaycasts;
                }
            } else if ((kind & RectTransform::kMaskUi) != 0) {
                masks = masks || ui->enabled();
            } else if ((kind & RectTransform::kCanvasUi) != 0 && !ui->enabled() && rect != root) {
                graphics.resize(firstGraphic); // a disabled canvas below the root hides its subtree
                return;
            }
        }
        const Rect world = rect->worldRect();
        std::array<Vector2, 4> corners{};
        const bool turned = rect->WorldQuad(corners);
        // An element wholly outside its mask is neither drawn nor hit (the rows of a long scrolled
        // list cost nothing but this test); its children may stick out of it, so they are still looked at.
        const bool culled = state.clipped && OutsideOf(world, state.clip);
        if (!culled && graphics.size() > firstGraphic) {
            // Everything a graphic's drawing reads: its own state, where it stands and what it inherits.
            StateHasher digest;
            AddRect(digest, world);
            if (turned) {
                for (const Vector2& corner : corners) {
                    digest.Add(corner);
                }
            }
            digest.Add(state.alpha);
            digest.Add(state.clipped);
            AddRect(digest, state.clip);
            for (std::size_t i = firstGraphic; i < graphics.size(); ++i) {
                digest.Add(graphics[i]->enabled());
                graphics[i]->HashState(digest);
            }
            RectTransform::Drawn& drawn = rect->drawn_;
            const std::size_t first = canvas.commands_.size();
            if (previousBuild != 0 && drawn.build == previousBuild && drawn.digest == digest.value() &&
                drawn.first + drawn.count <= previous.size()) {
                const auto from = previous.begin() + static_cast<std::ptrdiff_t>(drawn.first);
                canvas.commands_.insert(
                    canvas.commands_.end(), std::make_move_iterator(from),
                    std::make_move_iterator(from + static_cast<std::ptrdiff_t>(drawn.count)));
            } else {
                for (std::size_t i = firstGraphic; i < graphics.size(); ++i) {
                    const Graphic* graphic = graphics[i];
                    if (graphic->enabled()) {
                        UiDrawContext context{canvas.commands_,     *fonts_,       world,
                                              state.alpha,          state.clipped, state.clip,
                                              object->instanceId(), turned,        corners};
                        RunGuarded("UI draw", [&] { graphic->Draw(context); });
                    }
                }
            }
            drawn = {thisBuild, digest.value(), first, canvas.commands_.size() - first};
        }
        for (std::size_t i = firstGraphic; !culled && i < graphics.size(); ++i) {
            const Graphic* graphic = graphics[i];
            if (!graphic->enabled()) {
                continue;
            }
            const Rect hit = state.clipped ? IntersectRects(world, state.clip) : world;
            // A target clipped away entirely can never be hit.
            if (graphic->raycastTarget && state.blocks && (!state.clipped || hit.width > 0.0f)) {
                canvas.hits_.push_back({Handle<Graphic>(const_cast<Graphic*>(graphic)), hit});
            }
        }
        graphics.resize(firstGraphic);
        if (masks) {
            if (culled) {
                return; // a mask outside its own mask shows nothing of what it holds
            }
            state.clip = state.clipped ? IntersectRects(state.clip, world) : world;
            state.clipped = true;
        }
        for (GameObject* child : object->children()) {
            if (Shown(child)) {
                if (auto* childRect = RectTransform::Find(child)) {
                    self(self, childRect, state);
                }
            }
        }
    };
    emit(emit, root, EmitState{});

    // Drawing changes nothing that is hashed; a layout does.
    if (layout) {
        digests = Digest(canvas, thisBuild);
        canvas.laidOut_ = thisBuild;
    }
    canvas.builtHash_ = digests.all;
    canvas.builtLayoutHash_ = digests.layout;
    canvas.built_ = true;
    canvas.buildId_ = thisBuild;
}

Graphic* UiSystem::Raycast(Vector2 screenPoint) const {
    for (auto canvas = drawOrder_.rbegin(); canvas != drawOrder_.rend(); ++canvas) {
        bool alive = false;
        for (const auto& h : canvases_) {
            alive = alive || h.Get() == *canvas;
        }
        if (!alive) {
            continue;
        }
        for (auto hit = (*canvas)->hits_.rbegin(); hit != (*canvas)->hits_.rend(); ++hit) {
            Graphic* graphic = hit->graphic.Get();
            if (graphic != nullptr && graphic->isActiveAndEnabled() && hit->rect.Contains(screenPoint)) {
                return graphic;
            }
        }
    }
    return nullptr;
}

void UiSystem::EndOfFrame() {
    UpdateCanvases();
    FrameRecord& frame = world_.state().frame;
    frame.uiDrawList = drawList_;
    const EventSystem* events = world_.Get<EventSystem>();
    GameObject* selected = events != nullptr ? events->currentSelectedGameObject() : nullptr;
    if (selected == nullptr) {
        return;
    }
    frame.keyboardFocus = selected->instanceId();
    const auto* field = selected->GetComponent<InputField>();
    if (field != nullptr && field->isFocused() && field->isActiveAndEnabled()) {
        if (const RectTransform* rect = RectOf(selected)) {
            frame.textInputRect = rect->worldRect();
        }
    }
}

} // namespace engine
