// The file operations behind the preferences file, which several hosts may share: a bounded
// whole-file read, an atomic replace, a lock that orders the hosts' changes, and keeping a
// damaged file aside without ever writing over another file. A file another program holds
// open is waited for a short while (kBusyWaitMs), then reported as busy.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "common/file_handle.h"

namespace stand_in::preferences {

constexpr DWORD kBusyWaitMs = 5000;

enum class ReadOutcome { kRead, kAbsent, kUnreadable, kTooLarge, kBusy, kNotAFile };

// kAbsent when neither the file nor its folder exists. error holds the system's text for
// kUnreadable and kBusy, and "a folder" or "a device" for kNotAFile.
ReadOutcome ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string& contents,
                          std::string& error);

// Writes "<path>.new", flushes it to disk and moves it over path, so a reader sees the old
// file or the new one, never a part. Refuses a path that is a folder or a device.
bool ReplaceFileAtomically(const std::wstring& path, const std::string& contents,
                           std::string& error);

// "<path>.lock", held open without sharing while it lives: the hosts and the command line
// read, change and write the file one at a time. The lock file goes when the last holder
// closes it, also when a holder is killed.
class PreferencesLock {
public:
    enum class State { kHeld, kBusy, kUnavailable };

    explicit PreferencesLock(const std::wstring& path);
    PreferencesLock(const PreferencesLock&) = delete;
    PreferencesLock& operator=(const PreferencesLock&) = delete;

    State state() const { return state_; }
    // For kBusy and kUnavailable: why, with the system's text.
    const std::string& error() const { return error_; }

private:
    common::FileHandle handle_;
    State state_ = State::kUnavailable;
    std::string error_;
};

constexpr int kMaxDamagedCopies = 100;

// Renames path to the first free "<path>.damaged-<n>" (n from 1 to kMaxDamagedCopies), never
// replacing a file.
bool KeepAside(const std::wstring& path, std::wstring& asidePath, std::string& error);

}  // namespace stand_in::preferences
