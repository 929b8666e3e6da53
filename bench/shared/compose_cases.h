// The PAL frames whose composition the benchmarks of both builds measure, each with the most
// memcpys of the frame it may cost.
#pragma once

namespace compose_cases {

struct ComposeCase {
    const char* name;
    int width;
    int height;
    bool transparency;
    double aim;  // at most this many memcpys of the frame
};

constexpr ComposeCase kComposeCases[] = {
    {"PAL exact 720 x 576", 720, 576, false, 1.5},
    {"PAL centred 716 x 576 with gray bands", 716, 576, false, 1.5},
    {"PAL exact 720 x 576 with transparency", 720, 576, true, 2.0},
    {"PAL centred 716 x 576 with transparency", 716, 576, true, 2.0},
};

}  // namespace compose_cases
