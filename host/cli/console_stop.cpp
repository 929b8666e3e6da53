#include "host/cli/console_stop.h"

#include <stdexcept>

namespace command_line {

namespace {

// The handler runs on a thread of its own and reaches no object: the event is the process's.
HANDLE stopEvent = nullptr;

}  // namespace

ConsoleStop::ConsoleStop() {
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent) throw std::runtime_error("cannot make the event that Ctrl+C sets");
    SetConsoleCtrlHandler(Handle, TRUE);
}

ConsoleStop::~ConsoleStop() {
    SetConsoleCtrlHandler(Handle, FALSE);
    CloseHandle(stopEvent);
    stopEvent = nullptr;
}

HANDLE ConsoleStop::event() const { return stopEvent; }

BOOL WINAPI ConsoleStop::Handle(DWORD) {
    if (stopEvent) SetEvent(stopEvent);
    return TRUE;
}

}  // namespace command_line
