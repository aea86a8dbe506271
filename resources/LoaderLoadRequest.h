// An asynchronous bundle load in progress; a frame routine waits on it (co_await the shared_ptr).
#pragma once

#include <memory>

#include "engine/Routine.h"

namespace Tolvik {

class Bundle;

class LoaderLoadRequest : public engine::Awaitable {
public:
    // From 0 to 1: the share of the bundle and its dependency tree that has finished loading.
    virtual float LoadProgress() = 0;
    // The loaded bundle; null until it is loaded and when the load failed.
    virtual std::shared_ptr<Tolvik::Bundle> Bundle() = 0;

protected:
    LoaderLoadRequest() = default;
};

} // namespace Tolvik
