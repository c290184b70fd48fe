#include "ui/web_form_routine.h"

#include "core/global_manager.h"
#include "engine/base/log.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"

#include <memory>
#include <utility>

namespace ui {
namespace {

// Lives on the persistent global object and hands each finished post's result to its callback in
// the first frame after it ended.
class WebFormWaiter : public engine::Component {
public:
    struct Pending {
        std::unique_ptr<engine::FormPost> post;
        std::function<void(const engine::FormPostResult&)> done;
    };

    void Add(Pending pending) { pending_.push_back(std::move(pending)); }

    void Update() override {
        std::vector<Pending> finished;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->post->IsDone()) {
                finished.push_back(std::move(*it));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        // Callbacks may post again; they run after the list is settled.
        for (auto& entry : finished) {
            if (entry.done) {
                entry.done(entry.post->Result());
            }
        }
    }

private:
    std::vector<Pending> pending_;
};

} // namespace

void PostWebForm(const std::string& url, const std::vector<engine::FormField>& fields,
                 std::function<void(const engine::FormPostResult&)> done, double timeoutSeconds) {
    WebFormWaiter::Pending pending{engine::WebFormPoster::Post(url, fields, timeoutSeconds), std::move(done)};
    auto* global = core::GlobalManager::Instance();
    if (global == nullptr) {
        engine::Log::Warning("No global object to await the web form post to " + url);
        return;
    }
    auto* waiter = global->GetComponent<WebFormWaiter>();
    if (waiter == nullptr) {
        waiter = global->gameObject()->AddComponent<WebFormWaiter>();
    }
    waiter->Add(std::move(pending));
}

} // namespace ui
