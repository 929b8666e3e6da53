// How a 32-bit failure code becomes the host's signed 16-bit result: its low 16 bits, taken as
// a signed number. A failure whose low word is 0 would read as success, so it becomes the fixed
// code of its kind instead.
#pragma once

#include <cstdint>

#include "interface/device_library.h"
#include "interface/host_interface.h"

// A device status without a low word reads as the device library's general failure.
constexpr int16_t kDeviceFailureWithoutLowWord = host_api::kResultDeviceLibraryMissing;
// A host service code without a low word (a suite acquisition's 32-bit code) reads as a
// missing service.
constexpr int16_t kServiceFailureWithoutLowWord = host_api::kResultMissingService;

constexpr int16_t NarrowFailure(int32_t code, int16_t withoutLowWord) {
    const auto lowWord = static_cast<int16_t>(static_cast<uint16_t>(code & 0xFFFF));
    return code != 0 && lowWord == 0 ? withoutLowWord : lowWord;
}

constexpr int16_t HostResultOfDeviceStatus(int32_t status) {
    return NarrowFailure(status, kDeviceFailureWithoutLowWord);
}

constexpr int16_t HostResultOfServiceCode(int32_t code) {
    return NarrowFailure(code, kServiceFailureWithoutLowWord);
}

// The call's outcome so far, read from the host result as it stands: the device's ShowImage
// answers from it (a reading failure left there makes the hand-over fail), and a call that ends
// with anything but success ends the command.
constexpr bool HostResultIsSuccess(int16_t hostResult) { return hostResult == host_api::kResultOk; }

static_assert(HostResultOfDeviceStatus(device_api::kStatusFail) ==
              host_api::kResultDeviceLibraryMissing);
static_assert(HostResultOfDeviceStatus(static_cast<int32_t>(0x80040000u)) != 0);
static_assert(HostResultOfServiceCode(0x00010000) != 0);
static_assert(HostResultOfServiceCode(-1234) == -1234);
