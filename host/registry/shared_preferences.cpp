/*
 * Reads the preferences file into a state plus a problem phrase, and edits it under a lock. The
 * phrases are predicates without a subject, so that the path can be put in front of them. A change
 * runs in a fixed order: lock, read, edit in memory, replace; a failure at one step skips the
 * rest.
 */
#include "host/registry/shared_preferences.h"

#include "common/utf8_text.h"

namespace stand_in::preferences {

using common::Utf8;

FileReading ReadPreferencesFile(const std::wstring& path) {
    FileReading reading;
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
            // The error text must be a noun phrase here, since it completes the sentence.
            reading.problem = "is " + error + ", not a file";
            break;
        case ReadOutcome::kUnreadable:
            reading.state = FileState::kUnreadable;
            reading.problem = "could not be read (" + error + ")";
            break;
        case ReadOutcome::kTooLarge:
            // Counting an oversized file as damaged makes a change refuse it rather than overwrite
            // it.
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
    // Whole-number division drops part seconds: a wait of 2500 ms would read "over 2 seconds".
    if (lock.state() == PreferencesLock::State::kBusy)
        return "is busy: another host kept it for over " + std::to_string(kBusyWaitMs / 1000) +
               " seconds (" + lock.error() + ")";
    return "cannot be locked (" + lock.error() + ")";
}

std::string DescribeFileProblem(const std::wstring& path, const FileReading& reading) {
    return "the preferences file " + Utf8(path) + " " + reading.problem;
}

bool ChangePreferencesFile(const std::wstring& path, const EntriesChange& change,
                           std::string& error) {
    // Lives until the function returns, so the replace in the last statement still happens under
    // it.
    const PreferencesLock lock(path);
    if (lock.state() != PreferencesLock::State::kHeld) {
        error = "the preferences file " + Utf8(path) + " " + LockProblem(lock);
        return false;
    }
    FileReading reading = ReadPreferencesFile(path);
    // An absent file passes with no entries, so the first change creates it. The other states stop
    // here, because writing from their entries could wipe out what the file holds.
    if (reading.state != FileState::kRead && reading.state != FileState::kAbsent) {
        error = DescribeFileProblem(path, reading);
        return false;
    }
    if (!change(reading.entries, error)) return false;
    return ReplaceFileAtomically(path, WritePreferences(reading.entries), error);
}

}  // namespace stand_in::preferences
