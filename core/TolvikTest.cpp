#include "core/TolvikTest.h"

#include "engine/Debug.h"

void TolvikTest::SayHello(const std::string& hello) { engine::Debug::Log("TolvikFramework: " + hello); }

int32_t TolvikTest::AddTest(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
