/*
 * Runs the host program with its standard output and error on one pipe, which a thread of its own
 * empties into a string. Tests poll that string under a lock while the program runs. The thread
 * ends when the last write end of the pipe is closed, which is why this process gives up its own
 * copy straight after the start. Ending the program therefore has to come before joining the
 * thread.
 */
#include "tests/win32/support/host_process.h"

#include <chrono>

#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

constexpr int kWaitSeconds = 30;  // for a line of the program, under load
constexpr UINT kEndedStatus = 99;

std::wstring Quoted(const std::wstring& word) { return L"\"" + word + L"\""; }

}  // namespace

HostProcess::HostProcess(const std::vector<std::wstring>& arguments) {
    std::wstring commandLine = Quoted(BinDirectory() + L"\\imagewerk-host.exe");
    for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd_, &writeEnd, &inherit, 0)) return;
    // The child needs only the write end; the read end stays private to this process.
    SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process_))
        reader_ = std::thread([this] { Read(); });
    else
        process_ = {};
    // Kept open, this copy would hold ReadFile in the reader forever after the program's end.
    CloseHandle(writeEnd);
}

HostProcess::~HostProcess() {
    if (process_.hProcess) {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, kEndedStatus);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    if (reader_.joinable()) reader_.join();
    if (readEnd_) CloseHandle(readEnd_);
}

std::string HostProcess::output() const {
    std::lock_guard<std::mutex> hold(lock_);
    return output_;
}

int HostProcess::Count(const std::string& text) const { return Occurrences(output(), text); }

bool HostProcess::WaitFor(const std::string& text, int times) const {
    using Clock = std::chrono::steady_clock;
    // Polls every 20 ms and does not notice an early end of the program: it then waits the full
    // time.
    for (auto end = Clock::now() + std::chrono::seconds(kWaitSeconds); Clock::now() < end;) {
        if (Count(text) >= times) return true;
        Sleep(20);
    }
    return false;
}

void HostProcess::CloseWindows() const { EnumWindows(CloseWindowOf, LPARAM(process_.dwProcessId)); }

BOOL CALLBACK HostProcess::CloseWindowOf(HWND window, LPARAM process) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Posted rather than sent, so a busy program does not hold up the test.
    if (owner == DWORD(process) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

int HostProcess::WaitForExit(int seconds) {
    if (!process_.hProcess) return -1;
    if (WaitForSingleObject(process_.hProcess, DWORD(seconds) * 1000) != WAIT_OBJECT_0) {
        // The program ends with status 99, which a later call would return.
        TerminateProcess(process_.hProcess, kEndedStatus);
        return -1;
    }
    // The program's end closes its end of the pipe: the reader then has all it printed.
    if (reader_.joinable()) reader_.join();
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return int(status);
}

void HostProcess::Read() {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        // Locked only for the append, not during the blocking read, so output() never waits for
        // the program to print.
        std::lock_guard<std::mutex> hold(lock_);
        output_.append(buffer, got);
    }
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // Moves on by one character, so overlapping matches count: "aa" stands twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace test_support
