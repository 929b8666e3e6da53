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

// The rule for a preferences file that is a link, after what it is, and for a read-only one.
constexpr char kLinkProblem[] =
    ": the host neither reads nor writes its settings through a link (name the file it leads "
    "to with --preferences)";
constexpr char kReadOnlyProblem[] =
    "is read-only, so it is left as it is (clear its read-only mark to store settings in it)";

enum class ReadOutcome { kRead, kAbsent, kUnreadable, kTooLarge, kBusy, kNotAFile };

// kAbsent when neither the file nor its folder exists. error holds the system's text for
// kUnreadable and kBusy, and "a folder" or "a device" for kNotAFile.
ReadOutcome ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string& contents,
                          std::string& error);

// False, with the reason and what to do, when path is a link (the settings would split from the
// file it leads to), a read-only file or a folder.
bool CanBeReplaced(const std::wstring& path, std::string& error);

// Writes "<path>.new", flushes it to disk and moves it over path, so a reader sees the old
// file or the new one, never a part. Refuses a path that CanBeReplaced refuses. "<path>.new" is
// created as a new file: a leftover of a host that was killed while writing it is deleted
// first, a link or a folder there is refused.
bool ReplaceFileAtomically(const std::wstring& path, const std::string& contents,
                           std::string& error);

// "<path>.lock", held open without sharing while it lives: the hosts and the command line
// read, change and write the file one at a time. The lock file is created as a new file and
// goes when its holder closes it, also when the holder is killed; an empty plain file left
// there by a host that ended without cleaning up is taken over, and anything else under the
// name (a link, a folder, a file with data) is refused, never opened.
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

constexpr int kMaxDamagedCopies = 10;

// Renames path to "<path>.damaged-<n>", n one above the highest kept, never replacing a file;
// then deletes the oldest copies beyond the newest kMaxDamagedCopies.
bool KeepAside(const std::wstring& path, std::wstring& asidePath, std::string& error);

}  // namespace stand_in::preferences
