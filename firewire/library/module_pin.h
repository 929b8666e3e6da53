// Keeps the device library loaded while it lives. A thread of the library's own must not
// outlive the library's code, and the library cannot wait for its threads while it is being
// unloaded: the loader lock held then is the one a thread needs in order to end. So an owner
// of threads holds a pin while they run, and ends them before it lets go; a host that frees
// the library while the device still runs leaves it loaded until the device stops.
#pragma once

#include <windows.h>

#include <memory>

namespace fwsim {

class ModulePin {
public:
    ModulePin();
    ~ModulePin();
    ModulePin(const ModulePin&) = delete;
    ModulePin& operator=(const ModulePin&) = delete;

private:
    HMODULE module_ = nullptr;
};

// For the destructor of an owner of pinned threads: the pin keeps the library loaded while
// they run, so a destructor that finds them still there runs because the process is ending.
// Its threads are gone by then, and waking or waiting for them could hang the exit; what
// they held goes with the process.
template <typename Threads>
void LeaveToTheProcessEnd(std::unique_ptr<Threads>& threads) {
    static_cast<void>(threads.release());
}

}  // namespace fwsim
