// Two trivial calls that show the framework library is linked and answering.
#pragma once

#include <cstdint>
#include <string>

class TolvikTest {
public:
    // Writes "TolvikFramework: " followed by `hello` to the engine log at information level.
    static void SayHello(const std::string& hello);
    // The 32-bit sum, wrapping around on overflow.
    static int32_t AddTest(int32_t a, int32_t b);
};
