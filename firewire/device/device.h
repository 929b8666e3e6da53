// The device behind the five exports: the simulation, or a DV device driven through a
// DirectShow graph, as FireWire.ini's [device] kind says. Each call gives what its export
// returns and logs itself.
#pragma once

#include <cstdint>

namespace fwsim {

class Device {
public:
    Device() = default;
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    virtual uint32_t IsGraphActive(uint8_t* isNtsc) = 0;
    virtual int32_t Initialize(uint8_t* isNtsc) = 0;
    virtual int32_t ChangeState(int32_t state) = 0;
    virtual int32_t ShowImage(const uint8_t* frame) = 0;
    virtual int32_t Terminate() = 0;
};

// The one device of the process, made at the first call of an export from the settings.
Device& TheDevice();

}  // namespace fwsim
