#include <gtest/gtest.h>

#include <atomic>

#include "common/utf8_text.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

constexpr wchar_t kTestsFolder[] = L"vp-tests";

std::wstring TempRoot() {
    wchar_t temp[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    std::wstring root = length > 0 && length < MAX_PATH ? std::wstring(temp, length) : L".\\";
    if (root.back() != L'\\') root += L'\\';
    root += kTestsFolder;
    CreateDirectoryW(root.c_str(), nullptr);
    return root;
}

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

bool ProcessIsRunning(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return false;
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
        const DWORD pid = DWORD(wcstoul(name.c_str(), nullptr, 10));
        if (pid != GetCurrentProcessId() && !ProcessIsRunning(pid)) RemoveTree(root + L"\\" + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return "program";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    return name.substr(0, 80);
}

}  // namespace

std::wstring BinDirectory() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/"));
}

std::wstring PluginsDirectory() { return BinDirectory() + L"\\Plug-ins"; }

TempDir::TempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    static const std::wstring root = [] {
        const std::wstring made = TempRoot();
        SweepEndedRuns(made);
        return made;
    }();
    path_ = root + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter) + L"-" + Widen(tag.empty() ? CurrentTestName() : tag);
    RemoveTree(path_);
    if (!CreateDirectoryW(path_.c_str(), nullptr))
        ADD_FAILURE() << "cannot make the folder " << Narrow(path_);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::wstring Widen(const std::string& text) { return common::Wide(text).value_or(L"?"); }

std::string Narrow(const std::wstring& text) { return common::Utf8(text); }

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

bool RenameOver(const std::wstring& from, const std::wstring& to, DWORD* error) {
    constexpr int kTries = 50;
    constexpr DWORD kPauseMs = 20;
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
