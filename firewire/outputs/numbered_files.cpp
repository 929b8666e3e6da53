#include "firewire/outputs/numbered_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/system_message.h"
#include "common/utf8_text.h"

namespace fwsim {

namespace {

constexpr int kTriesAgainstOtherWriters = 100;
constexpr size_t kLeastDigits = 6;
// Eighteen digits: every number and its successor fit in 64 bits.
constexpr uint64_t kLastNumber = 999'999'999'999'999'999u;
constexpr uint64_t kBeyondLast = kLastNumber + 1;
constexpr char kPrefix[] = "frame-";
// The system's "The directory or file cannot be created" for a folder out of numbers.
constexpr DWORD kNoNumberLeft = ERROR_CANNOT_MAKE;

// The number of "frame-<digits>.<extension>" (letters in either case), kBeyondLast for one
// past kLastNumber; 0 for any other name.
uint64_t NumberOf(const std::string& name, const std::string& extension) {
    const size_t prefix = sizeof(kPrefix) - 1;
    const size_t suffix = extension.size() + 1;
    if (name.size() <= prefix + suffix) return 0;
    if (_strnicmp(name.c_str(), kPrefix, prefix) != 0) return 0;
    if (name[name.size() - suffix] != '.' ||
        _stricmp(name.c_str() + name.size() - extension.size(), extension.c_str()) != 0)
        return 0;
    uint64_t number = 0;
    for (size_t i = prefix; i < name.size() - suffix; ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') return 0;
        number = std::min(number * 10 + uint64_t(c - '0'), kBeyondLast);
    }
    return number;
}

std::string FileName(uint64_t number, const std::string& extension) {
    std::string digits = std::to_string(number);
    if (digits.size() < kLeastDigits) digits.insert(0, kLeastDigits - digits.size(), '0');
    return kPrefix + digits + "." + extension;
}

bool NameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

}  // namespace

NumberedFiles::NumberedFiles(std::string extension, int kept)
    : extension_(std::move(extension)), kept_(kept) {}

std::vector<NumberedFiles::Numbered> NumberedFiles::NumberedInFolder(
    const std::wstring& folder) const {
    const std::wstring pattern =
        folder + common::Wide(kPrefix + std::string("*.") + extension_).value_or(std::wstring());
    std::vector<Numbered> numbered;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return numbered;
    do {
        const std::string name = common::Utf8(found.cFileName);
        const uint64_t number = NumberOf(name, extension_);
        if (number > 0) numbered.push_back({number, name, found.dwFileAttributes});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return numbered;
}

NumberedFiles::Numbered NumberedFiles::HighestInFolder(const std::wstring& folder) const {
    Numbered highest;
    for (Numbered& n : NumberedInFolder(folder)) {
        if (n.number > highest.number) highest = std::move(n);
    }
    return highest;
}

Removal NumberedFiles::RemoveOlder(const std::wstring& folder) const {
    std::vector<Numbered> numbered = NumberedInFolder(folder);
    Removal removal;
    if (numbered.size() <= size_t(kept_)) return removal;
    std::sort(numbered.begin(), numbered.end(),
              [](const Numbered& a, const Numbered& b) { return a.number > b.number; });
    for (size_t i = size_t(kept_); i < numbered.size(); ++i) {
        const Numbered& old = numbered[i];
        // A folder or a link under a frame's name is not a frame this library wrote.
        if (old.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (DeleteFileW((folder + common::Wide(old.name).value_or(std::wstring())).c_str())) {
            ++removal.removed;
        } else {
            removal.kept += (removal.kept.empty() ? "" : ", ") + old.name + ": " +
                            common::DescribeSystemError(GetLastError());
        }
    }
    return removal;
}

std::string DescribeRemoval(const Removal& removal) {
    std::string text;
    if (removal.removed > 0) text += ", " + std::to_string(removal.removed) + " older removed";
    if (!removal.kept.empty()) text += ", older kept as they could not be removed: " + removal.kept;
    return text;
}

bool NumberedFiles::Publish(PartialFile& file, const std::wstring& folder, std::string& name,
                            WriteFailure& failure) {
    for (int attempt = 0; attempt < kTriesAgainstOtherWriters; ++attempt) {
        // Looked at again after a clash: another writer has moved the numbers on.
        if (nextNumber_ == 0 || attempt > 0) {
            const Numbered highest = HighestInFolder(folder);
            if (highest.number >= kLastNumber) {
                failure = {kNoNumberLeft, "no number is left after " + highest.name};
                return false;
            }
            nextNumber_ = std::max(nextNumber_, highest.number + 1);
        }
        if (nextNumber_ > kLastNumber) {
            failure = {kNoNumberLeft,
                       "no number is left after " + FileName(kLastNumber, extension_)};
            return false;
        }
        const std::string candidate = FileName(nextNumber_, extension_);
        if (file.PublishAs(folder + common::Wide(candidate).value_or(std::wstring()))) {
            name = candidate;
            ++nextNumber_;
            return true;
        }
        if (!NameTaken(file.error())) {
            failure = {file.error(), file.name() + " could not be renamed to " + candidate};
            return false;
        }
        ++nextNumber_;
    }
    failure = {ERROR_FILE_EXISTS, "every number tried was taken by another writer"};
    return false;
}

std::string DescribeFailure(const WriteFailure& failure) {
    return failure.what + ": " +
           (failure.error != 0 ? common::DescribeSystemError(failure.error)
                               : "the system gave no reason");
}

bool NumberedFiles::Write(const std::wstring& folder, const Filler& fill, std::string& name,
                          WriteFailure& failure, Removal& removal) {
    PartialFile file(folder, extension_);
    if (!file.created()) {
        failure = {file.error(), file.name() + " could not be made"};
        return false;
    }
    if (!fill(file)) {
        failure = {file.error(), file.name() + " could not be written"};
        return false;
    }
    if (!Publish(file, folder, name, failure)) return false;
    removal = RemoveOlder(folder);
    return true;
}

}  // namespace fwsim
