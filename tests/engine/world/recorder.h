/*
 * Gives the world tests a component whose callbacks all end in one Note method, which appends to a
 * list owned by the test.
 */
#pragma once

#include "engine/world/component.h"

#include <string>
#include <vector>

namespace engine_test {

// Appends "<label>.<Callback>" to a shared journal for each engine callback it receives.
class Recorder : public engine::Component {
public:
    // The journal is borrowed, so it must outlive every callback, including OnDestroy.
    Recorder(std::vector<std::string>* journal, std::string label, bool recordFrames = true)
        : journal_(journal), label_(std::move(label)), recordFrames_(recordFrames) {}

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        if (recordFrames_) {
            Note("Update");
        }
        // Runs after the note and even when frame notes are off, so a quiet recorder can still act
        // in the middle of a frame.
        if (onUpdate) {
            onUpdate();
        }
    }
    void FixedUpdate() override {
        if (recordFrames_) {
            Note("FixedUpdate");
        }
    }
    void LateUpdate() override {
        if (recordFrames_) {
            Note("LateUpdate");
        }
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationQuit() override { Note("OnApplicationQuit"); }
    void OnApplicationFocus(bool focus) override { Note(focus ? "Focus" : "Blur"); }

    std::function<void()> onUpdate;

private:
    void Note(const char* what) { journal_->push_back(label_ + "." + what); }
    std::vector<std::string>* journal_;
    std::string label_;
    bool recordFrames_;
};

} // namespace engine_test
