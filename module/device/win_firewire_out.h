// The device object: forwards every operation to FireWire.dll and keeps no state of its own.
#pragma once

#include "module/device/firewire_out.h"

namespace FireWire {

class WinFireWireOut : public FireWireOut {
public:
    WinFireWireOut() = default;
    // Neither pauses the device nor unloads the library: the output graph stays set up
    // for the next command.
    ~WinFireWireOut() override = default;
    WinFireWireOut(const WinFireWireOut&) = delete;
    WinFireWireOut& operator=(const WinFireWireOut&) = delete;

    void Attach() override;
    void Detach() override;
    bool Open(PluginGlobals& globals) override;
    bool Terminate(PluginGlobals& globals) override;
    bool Run(PluginGlobals& globals) override;
    bool Pause(PluginGlobals& globals) override;
    bool ShowImage(PluginGlobals& globals, const uint8_t* frame) override;
};

}  // namespace FireWire
