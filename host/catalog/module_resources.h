// Reads the registration resources of a module file without running any of its code: the
// file is mapped as an image resource (data only: no imports resolved, no DllMain).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stand_in {

// Larger registration resources are refused unread: no property list needs this much.
constexpr size_t kLargestRegistrationBytes = 64 * 1024;

struct RegistrationResource {
    std::string name;            // "16000", or the resource's name
    std::vector<uint8_t> bytes;  // a copy of the resource, when it could be read
    std::string error;           // why it could not be read; empty when it was
};

// Every resource of the given type. False and a reason when the file cannot be mapped or has
// no such resource.
bool ReadModuleResources(const std::wstring& modulePath, const wchar_t* type,
                         std::vector<RegistrationResource>& resources, std::string& error);

}  // namespace stand_in
