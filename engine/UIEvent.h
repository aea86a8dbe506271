// A UI event: listeners added at run time, called in the order they were added.
//
//   int id = button->onClick.AddListener([] { OpenShop(); });
//   button->onClick.RemoveListener(id);
//
// Invoke calls the listeners as they were when it began: one added or removed by a listener takes
// effect from the next Invoke. A listener that throws is written to the engine log at exception
// level and the others still run. Main thread only.
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "engine/Debug.h"

namespace engine {

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    UIEvent() = default;
    UIEvent(const UIEvent&) = delete;
    UIEvent& operator=(const UIEvent&) = delete;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener) {
        int id = nextId_++;
        listeners_.emplace_back(id, std::move(listener));
        return id;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    int ListenerCount() const { return static_cast<int>(listeners_.size()); }

    void Invoke(Args... args) {
        std::vector<std::pair<int, Listener>> snapshot = listeners_;
        for (const auto& [id, listener] : snapshot) {
            try {
                if (listener) listener(args...);
            } catch (...) {
                Debug::LogException(std::current_exception(), "UIEvent listener");
            }
        }
    }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

} // namespace engine
