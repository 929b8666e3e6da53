/*
 * Gives the tests their files and folders: temporary folders, reading, writing, listing and
 * renaming, and the paths of the programs under test. Each TempDir has a folder named after the
 * process, a counter and the test, and the first one made also sweeps away the folders of
 * processes that have ended. Deletion goes through the Windows calls first; what they leave is
 * given to the Unix rm, reached through Wine's path converters. Outside Wine those converters are
 * not found, and the functions that need them do nothing or return false.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "common/utf8_text.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

constexpr wchar_t kTestsFolder[] = L"vp-tests";

std::wstring TempRoot() {
    wchar_t temp[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    // A length of MAX_PATH or more means that the buffer was too small and holds no path. The
    // current folder serves then.
    std::wstring root = length > 0 && length < MAX_PATH ? std::wstring(temp, length) : L".\\";
    if (root.back() != L'\\') root += L'\\';
    root += kTestsFolder;
    // Fails without harm when the folder is there already, as it is from the second run on.
    CreateDirectoryW(root.c_str(), nullptr);
    return root;
}

// Deletes depth first, since a folder can be removed only once it is empty. Failures are not
// reported: whatever cannot be deleted keeps its parent folders in place, and callers that care
// look with Exists.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // What a linked folder leads to is not this test's: the link is left for
            // RemoveLinks.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// Removes what is left of a test's folder on the Unix side: links, which Wine cannot delete
// (its DeleteFileW deletes what a linked file leads to, and a link whose target is gone cannot
// be opened at all). rm does not follow them.
void RemoveLinks(const std::wstring& path);

bool ProcessIsRunning(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return false;
    // A process handle is signalled once the process has ended, so a wait of 0 ms that times out
    // means it still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// Folders are named "<pid>-<n>-<tag>"; those of programs that have ended can go, whatever
// their programs left loaded then.
void SweepEndedRuns(const std::wstring& root) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((root + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
            continue;
        // wcstoul stops at the first dash: "4711-2-Suite.Name" gives 4711. A name that does not
        // start with a number gives 0.
        const DWORD pid = DWORD(wcstoul(name.c_str(), nullptr, 10));
        // This process's own folders are spared here; TempDir clears a leftover of the same name
        // itself.
        if (pid != GetCurrentProcessId() && !ProcessIsRunning(pid)) RemoveTree(root + L"\\" + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return "program";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would split the path:
    // "Sizes/Frame.Shows/0" becomes "Sizes_Frame.Shows_0". The cut at 80 characters keeps paths
    // short; the counter in the folder's name keeps two equal tags apart.
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    return name.substr(0, 80);
}

// Wine's own converters between its drive paths and Unix paths.
using UnixNameOf = char*(CDECL*)(const wchar_t* dosName);
using DosNameOf = wchar_t*(CDECL*)(const char* unixName);

template <typename Function>
Function WineFunction(const char* name) {
    // Null when kernel32 has no such export; callers must check.
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

std::string UnixName(const std::wstring& path) {
    const auto convert = WineFunction<UnixNameOf>("wine_get_unix_file_name");
    char* name = convert ? convert(path.c_str()) : nullptr;
    if (!name) return std::string();
    std::string copy(name);
    // Wine allocates the name on the process heap and leaves it to the caller to free.
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
}

}  // namespace

// While the file is held, others can open it only in the ways that `share` allows. With 0, every
// other attempt to open it for reading, writing or deleting fails with a sharing violation.
HeldOpen::HeldOpen(const std::wstring& path, DWORD share)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << Narrow(path);
}

void HeldOpen::Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // Marks the handle as closed, so that a second Release does nothing.
    handle_ = INVALID_HANDLE_VALUE;
}

namespace {

// Starts a Unix program with the arguments (Unix paths quoted as they are) and waits until
// done() holds. Wine gives no handle to wait on for a Unix program, so its effect is waited
// for instead.
bool RunUnixProgram(const char* program, const std::wstring& arguments,
                    const std::function<bool()>& done) {
    const auto dosName = WineFunction<DosNameOf>("wine_get_dos_file_name");
    wchar_t* dosProgram = dosName ? dosName(program) : nullptr;
    if (!dosProgram) return false;
    const std::wstring programPath(dosProgram);
    HeapFree(GetProcessHeap(), 0, dosProgram);
    std::wstring commandLine = Widen(program) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer, not a
    // constant.
    if (!CreateProcessW(programPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    constexpr ULONGLONG kLongestRunMs = 10 * 1000;
    constexpr DWORD kPollMs = 10;
    const ULONGLONG deadline = GetTickCount64() + kLongestRunMs;
    // The effect is checked before the first pause, so a condition that holds already returns at
    // once. After ten seconds the answer is false, but the program is not stopped.
    while (!done()) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(kPollMs);
    }
    return true;
}

std::wstring QuotedUnixName(const std::wstring& path) {
    return L"\"" + Widen(UnixName(path)) + L"\"";
}

void RemoveLinks(const std::wstring& path) {
    // Without a Unix name there is nothing to hand to rm.
    if (UnixName(path).empty()) return;
    RunUnixProgram("/bin/rm", L"-rf -- " + QuotedUnixName(path), [&] { return !Exists(path); });
}

}  // namespace

bool MakeSymbolicLink(const std::wstring& target, const std::wstring& link) {
    if (UnixName(target).empty() || UnixName(link).empty()) return false;
    return RunUnixProgram("/bin/ln",
                          L"-s -- " + QuotedUnixName(target) + L" " + QuotedUnixName(link),
                          [&] { return Exists(link); });
}

std::wstring BinDirectory() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    // Cuts at the last separator and drops it: "Z:\bin\tests.exe" gives "Z:\bin".
    return full.substr(0, full.find_last_of(L"\\/"));
}

std::wstring PluginsDirectory() { return BinDirectory() + L"\\Plug-ins"; }

std::wstring HostCommandLine(const std::vector<std::wstring>& arguments) {
    // Nothing is escaped, so an argument must not contain a quote or end in a backslash.
    const auto quoted = [](const std::wstring& word) { return L"\"" + word + L"\""; };
    std::wstring commandLine = quoted(BinDirectory() + L"\\imagewerk-host.exe");
    for (const std::wstring& argument : arguments) commandLine += L" " + quoted(argument);
    return commandLine;
}

TempDir::TempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    // Initialised once per process, by the first TempDir, so the sweep does not run again for
    // later ones.
    static const std::wstring root = [] {
        const std::wstring made = TempRoot();
        SweepEndedRuns(made);
        return made;
    }();
    path_ = root + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter) + L"-" + Widen(tag.empty() ? CurrentTestName() : tag);
    // Windows reuses process ids, so an earlier run may have left a folder of exactly this name,
    // and the sweep passes over the current id.
    RemoveTree(path_);
    if (!CreateDirectoryW(path_.c_str(), nullptr))
        ADD_FAILURE() << "cannot make the folder " << Narrow(path_);
}

TempDir::~TempDir() {
    RemoveTree(path_);
    // Still there when a link, or a file that could not be deleted, kept the folder from being
    // empty.
    if (Exists(path_)) RemoveLinks(path_);
}

// Text that cannot be converted becomes a single "?", not an error.
std::wstring Widen(const std::string& text) { return common::Wide(text).value_or(L"?"); }

std::string Narrow(const std::wstring& text) { return common::Utf8(text); }

// Replaces an existing file. No sharing is allowed while it is written, and empty text makes an
// empty file without a WriteFile call.
bool WriteTextFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        bytes.empty() || (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                          written == bytes.size());
    CloseHandle(file);
    return ok;
}

bool ReadTextFile(const std::wstring& path, std::string& bytes) {
    // Sharing for writing lets a test read a file that its writer still has open, such as a log.
    // When the file cannot be opened, `bytes` keeps its old content.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    CloseHandle(file);
    return true;
}

// Appends to `files` without clearing it, with paths relative to the first folder: "a.bmp" inside
// "Frames" is listed as "Frames\a.bmp". Folders themselves are not listed, so an empty one leaves
// no trace.
void ListFiles(const std::wstring& folder, const std::wstring& prefix,
               std::vector<std::wstring>& files) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + L"\\" + name, prefix + name + L"\\", files);
        else
            files.push_back(prefix + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

bool RenameOver(const std::wstring& from, const std::wstring& to, DWORD* error) {
    constexpr int kTries = 50;
    constexpr DWORD kPauseMs = 20;
    // The pause sits in the loop's step and so follows each failed try: 50 tries of 20 ms give a
    // file that is briefly held open about a second to come free. `error` keeps the code of the
    // last failure, even when a later try succeeds.
    for (int tries = 0; tries < kTries; ++tries, Sleep(kPauseMs)) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        if (error) *error = GetLastError();
    }
    return false;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace test_support
