#include "firewire/outputs/partial_file.h"

#include <algorithm>
#include <atomic>

#include "common/utf8_text.h"

namespace fwsim {

namespace {

// A name left behind by an earlier process of the same id is passed over.
constexpr int kTriesForAFreeName = 100;
// Each write asks for at most this much, so a size always fits the call's DWORD.
constexpr size_t kLargestWrite = 1u << 24;

std::atomic<unsigned> g_temporaryFiles{0};

std::string TemporaryName(const std::string& extension) {
    return "~frame-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++g_temporaryFiles) + "." + extension + ".partial";
}

}  // namespace

PartialFile::PartialFile(const std::wstring& folder, const std::string& extension) {
    for (int attempt = 0; attempt < kTriesForAFreeName; ++attempt) {
        name_ = TemporaryName(extension);
        path_ = folder + common::Wide(name_).value_or(std::wstring());
        file_.Reset(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        made_ = file_.valid();
        if (made_) return;
        error_ = GetLastError();
        if (error_ != ERROR_FILE_EXISTS) return;
    }
}

PartialFile::~PartialFile() {
    file_.Reset();
    if (made_ && !published_) DeleteFileW(path_.c_str());
}

bool PartialFile::Append(const void* bytes, size_t size) {
    // A disk that fills up takes part of a write and reports success; the rest then fails
    // with the reason.
    auto at = static_cast<const char*>(bytes);
    while (size > 0) {
        const DWORD asked = static_cast<DWORD>(std::min(size, kLargestWrite));
        DWORD written = 0;
        if (!WriteFile(file_.get(), at, asked, &written, nullptr)) {
            error_ = GetLastError();
            return false;
        }
        if (written == 0) {
            error_ = 0;
            return false;
        }
        at += written;
        size -= written;
    }
    return true;
}

bool PartialFile::PublishAs(const std::wstring& path) {
    file_.Reset();
    // No MOVEFILE_REPLACE_EXISTING: a name another writer took first stays theirs.
    if (!MoveFileExW(path_.c_str(), path.c_str(), 0)) {
        error_ = GetLastError();
        return false;
    }
    published_ = true;
    return true;
}

}  // namespace fwsim
