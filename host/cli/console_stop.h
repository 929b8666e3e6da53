// Ctrl+C, Ctrl+Break or the console closing, as an event a loop can wait on: while a
// ConsoleStop lives, they end the loop instead of the process, so that the session can stop
// its device cleanly.
#pragma once

#include <windows.h>

namespace command_line {

class ConsoleStop {
public:
    ConsoleStop();
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    HANDLE event() const;

private:
    static BOOL WINAPI Handle(DWORD signal);
};

}  // namespace command_line
