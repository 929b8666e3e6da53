// The device interface: the module's one road to the video device.
#pragma once

#include <cstdint>

struct PluginGlobals;

namespace FireWire {

// Every operation takes the call's state block and answers true for success.
class FireWireOut {
public:
    virtual ~FireWireOut() = default;
    virtual void Attach() = 0;
    virtual void Detach() = 0;
    virtual bool Open(PluginGlobals& globals) = 0;
    virtual bool Terminate(PluginGlobals& globals) = 0;
    virtual bool Run(PluginGlobals& globals) = 0;
    virtual bool Pause(PluginGlobals& globals) = 0;
    virtual bool ShowImage(PluginGlobals& globals, const uint8_t* frame) = 0;
};

// Creates the implementation that forwards to FireWire.dll.
FireWireOut* CreateDeviceOutput();

}  // namespace FireWire
