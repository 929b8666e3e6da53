// FireWire.log beside the library: a line for every call, with its arguments and status, and
// for everything the library had to say about its settings and outputs. The log is bounded:
// once it would pass kLongestLog bytes it becomes FireWire.old.log (replacing the one before)
// and a new FireWire.log begins, so the two never hold much more than twice that.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

namespace fwsim {

constexpr wchar_t kLogFileName[] = L"FireWire.log";
constexpr wchar_t kOldLogFileName[] = L"FireWire.old.log";
constexpr uint64_t kLongestLog = 1u << 20;

// Appends "[process id] text" as one line. A log that cannot be written is not an error of
// the device: the call goes on.
void WriteLogLine(const std::string& text);

// The same while the process ends, when a thread that was ended in the middle of a line may
// still hold the writers' turn: waits for it a moment only, then writes all the same.
void WriteLogLineAtProcessEnd(const std::string& text);

// Lines of a kind that outside events can repeat without bound (players connecting and
// leaving): of each kind, the first kLinesShown in a window of kWindowMs are written, and the
// rest only counted, then summed up in one line once the window is over.
class RepeatedLogLines {
public:
    static constexpr int kLinesShown = 5;
    static constexpr uint64_t kWindowMs = 10000;

    // `kind` names the event in the plural for the summary ("stream: players connected").
    void Write(const std::string& kind, const std::string& text);
    // Writes the summary of every kind whose window is over; all of them when `all`.
    void Flush(bool all = false);

private:
    struct Window {
        uint64_t startMs = 0;
        int written = 0;
        uint64_t counted = 0;
    };
    void Summarise(const std::string& kind, Window& window, uint64_t nowMs);

    std::map<std::string, Window> windows_;
};

}  // namespace fwsim
