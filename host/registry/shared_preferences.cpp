/*
 * Sorts what can happen to the preferences file into states with a problem text, and runs changes
 * to it under its lock. ReadPreferencesFile takes no lock itself; ChangePreferencesFile takes it
 * first and calls the same read inside it. The problem texts begin with a verb, so that "the
 * preferences file" and the path can be put before them.
 */
#include "host/registry/shared_preferences.h"

#include "common/existing_name.h"
#include "common/utf8_text.h"

namespace stand_in::preferences {

using common::Utf8;

FileReading ReadPreferencesFile(const std::wstring& path) {
    FileReading reading;
    // The name is examined before the file is read, so a link is reported without reading what it
    // leads to.
    const common::ExistingName found = common::ExamineName(path);
    if (found.state == common::NameState::kLinked) {
        reading.state = FileState::kLinked;
        reading.problem = common::DescribeNameState(found) + kLinkProblem;
        return reading;
    }
    // Does not stop the reading; ChangePreferencesFile refuses on it later.
    reading.readOnly = found.state == common::NameState::kReadOnly;
    std::string contents;
    std::string error;
    switch (ReadWholeFile(path, kMaxFileBytes, contents, error)) {
        case ReadOutcome::kAbsent:
            reading.state = FileState::kAbsent;
            break;
        case ReadOutcome::kBusy:
            reading.state = FileState::kBusy;
            reading.problem = "is busy: another program holds it open (" + error + ")";
            break;
        case ReadOutcome::kNotAFile:
            reading.state = FileState::kNotAFile;
            reading.problem = "is " + error + ", not a file";
            break;
        case ReadOutcome::kUnreadable:
            reading.state = FileState::kUnreadable;
            reading.problem = "could not be read (" + error + ")";
            break;
        case ReadOutcome::kTooLarge:
            // Counts as damaged and not as unreadable, so a caller that passes keptAside can
            // replace it.
            reading.state = FileState::kDamaged;
            reading.problem =
                "is damaged (larger than " + std::to_string(kMaxFileBytes) + " bytes)";
            break;
        case ReadOutcome::kRead:
            if (ReadPreferences(contents, reading.entries, error)) {
                reading.state = FileState::kRead;
            } else {
                reading.state = FileState::kDamaged;
                reading.problem = "is damaged (" + error + ")";
            }
            break;
    }
    return reading;
}

std::string LockProblem(const PreferencesLock& lock) {
    // Call this only for a lock that is not held: a held one would fall through to the last text.
    if (lock.state() == PreferencesLock::State::kBusy)
        return "is busy: another host kept it for over " + std::to_string(kBusyWaitMs / 1000) +
               " seconds (" + lock.error() + ")";
    return "cannot be locked (" + lock.error() + ")";
}

std::string DescribeFileProblem(const std::wstring& path, const FileReading& reading) {
    std::string text = "the preferences file " + Utf8(path) + " " + reading.problem;
    if (reading.state == FileState::kDamaged)
        text +=
            "; \"imagewerk-host settings reset\" keeps it aside and starts again from the "
            "defaults";
    return text;
}

bool ChangePreferencesFile(const std::wstring& path, const EntriesChange& change,
                           std::string& error, std::wstring* keptAside) {
    // Lives until the function returns, so the replace in the last statement still runs under the
    // lock.
    const PreferencesLock lock(path);
    if (lock.state() != PreferencesLock::State::kHeld) {
        error = "the preferences file " + Utf8(path) + " " + LockProblem(lock);
        return false;
    }
    FileReading reading = ReadPreferencesFile(path);
    // Only damage is handled this way: a busy or unreadable file may hold good settings and is
    // refused below.
    if (reading.state == FileState::kDamaged && keptAside) {
        std::string asideError;
        if (!KeepAside(path, *keptAside, asideError)) {
            error = DescribeFileProblem(path, reading) + ", and it could not be kept aside (" +
                    asideError + ")";
            return false;
        }
        reading.entries.clear();
        reading.state = FileState::kAbsent;
    }
    if (reading.state != FileState::kRead && reading.state != FileState::kAbsent) {
        error = DescribeFileProblem(path, reading);
        return false;
    }
    if (reading.readOnly) {
        error = "the preferences file " + Utf8(path) + " " + kReadOnlyProblem;
        return false;
    }
    if (!change(reading.entries, error)) return false;
    // The result is not checked against the format's limits, so change must keep to them: a 257th
    // descriptor would be stored, and the next read would call the file damaged.
    return ReplaceFileAtomically(path, WritePreferences(reading.entries), error);
}

}  // namespace stand_in::preferences
