// imagewerk-host.exe as a user runs it: a child process with its output collected as it comes,
// for tests that read its lines while it runs, wait for its end or close its windows.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class HostProcess {
public:
    // Starts bin/imagewerk-host.exe with the arguments, each quoted.
    explicit HostProcess(const std::vector<std::wstring>& arguments);
    // Ends the program if it still runs.
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool started() const { return process_.hProcess != nullptr; }
    bool running() const {
        return started() && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
    }
    std::string output() const;
    // How often the output holds `text`.
    int Count(const std::string& text) const;
    // Waits until the output holds `text` `times` times; false when it did not in 30 seconds.
    bool WaitFor(const std::string& text, int times = 1) const;
    // Closes the program's visible windows, as a person closes the monitor window.
    void CloseWindows() const;
    // The exit status once the program has ended and its output is read to the end; -1 when it
    // did not end within `seconds`, and it is then ended.
    int WaitForExit(int seconds = 30);

private:
    static BOOL CALLBACK CloseWindowOf(HWND window, LPARAM process);
    void Read();

    HANDLE readEnd_ = nullptr;
    PROCESS_INFORMATION process_{};
    std::thread reader_;
    mutable std::mutex lock_;
    std::string output_;
};

// How often `part` stands in `text`.
int Occurrences(const std::string& text, const std::string& part);

}  // namespace test_support
