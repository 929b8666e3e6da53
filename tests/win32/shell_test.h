// What the tests of the plug-in shell share: the test bench, the suites the module acquires,
// and what the tests know of the module from outside.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "module/resources/resource_ids.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/plugin_under_test.h"
#include "tests/win32/support/test_bench.h"
#include "tests/win32/support/test_support.h"

namespace shell_test {

using test_support::kSendToDevice;
using test_support::kSettingsKey;
using test_support::kVideoPreview;
using test_support::SmallRgbDocument;
using test_support::StoredText;
using test_support::TestBench;

constexpr char kRegistrySuite[] = "61e608b0-40fd-11d1-8da3-00c04fd5f7ee";
constexpr char kDescriptorSuite[] = "df135115-c769-11d0-8079-00c04fd7ec47";

}  // namespace shell_test
