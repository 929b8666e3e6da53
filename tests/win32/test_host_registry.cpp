// The stand-in host's descriptor registry and action descriptors, through the suite tables a
// module gets, and the preferences file that keeps persistent descriptors between runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/base/call_gate.h"
#include "host/core/host.h"
#include "host/registry/descriptor_store.h"
#include "host/registry/preferences_file.h"
#include "host/registry/preferences_format.h"
#include "host/registry/shared_preferences.h"
#include "tests/win32/support/plugin_under_test.h"
#include "tests/win32/support/test_support.h"

namespace {

using host_api::Descriptor;
using stand_in::DescriptorStore;
using stand_in::preferences::kMaxDamagedCopies;
using test_support::Exists;
using test_support::HeldOpen;
using test_support::kSettingsKey;
using test_support::Narrow;
using test_support::PreferencesText;
using test_support::TempDir;

// Item keys are four characters packed into 32 bits, the first character in the highest byte:
// "frty" is 0x66727479. The damaged-file cases below use both spellings of that one key, so the
// two forms must keep meaning the same number.
constexpr uint32_t kOutputMode = FourCharCode("frty");
constexpr uint32_t kImageSize = FourCharCode("scop");
constexpr uint32_t kPlacement = FourCharCode("asrt");
constexpr uint32_t kAspectRatio = FourCharCode("devt");
constexpr uint32_t kApplyPixelAspect = FourCharCode("dpar");
// This number has no form as four printable characters, so the file has to spell it in hex, as
// "0x00000001". The persistence test checks that spelling, and kOtherModule carries the key
// through a merge.
constexpr uint32_t kUnprintableKey = 0x00000001;

// ---- Files ---------------------------------------------------------------------------------

std::optional<std::string> ReadBytes(const std::wstring& path) {
    // An unreadable file gives nullopt, while an empty one gives an empty string. Comparing the
    // result with an expected string therefore fails when the file is missing, so callers need no
    // separate check that it exists.
    std::string bytes;
    if (!test_support::ReadTextFile(path, bytes)) return std::nullopt;
    return bytes;
}

// ASSERT_TRUE returns from the function it stands in, which must return void. A failed write is
// thus recorded as a fatal failure, but it ends this helper and not the test that called it.
void WriteBytes(const std::wstring& path, const std::string& contents) {
    ASSERT_TRUE(test_support::WriteTextFile(path, contents)) << test_support::Narrow(path);
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included. Without the first
    // comparison a path that does not exist would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- The suites --------------------------------------------------------------------------

struct Stored {
    // Tests fill this struct by position, so the order of the members matters: Stored{1, 0, 1, 0,
    // 1} means output mode 1, image size 0, placement 1, aspect ratio 0, pixel aspect 1. Stored{}
    // stands for 1, 1, 3, 1, 0.
    int32_t outputMode = 1;
    int32_t imageSize = 1;
    int32_t placement = 3;
    uint8_t aspectRatio = 1;
    uint8_t applyPixelAspect = 0;
};

// Each test has a store of its own, served to the suite tables, and a clean call gate.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : serving_(store) {
        // The gate's faults and log belong to no store; they are shared by whatever runs in the
        // process. Clearing them here keeps calls of an earlier test out of the logs that tests
        // count and compare.
        stand_in::ClearGateFaults();
        stand_in::ClearGateLog();
    }
    // A test without this fixture does not clear the gate at its start, so no fault may stay armed
    // once a test of this fixture ends.
    ~RegistryTest() override { stand_in::ClearGateFaults(); }

    // Returns a handle that the caller must free, since liveDescriptors() counts it until then.
    // The checks are EXPECT because the ASSERT macros cannot be used in a function that returns a
    // value.
    Descriptor Make() {
        Descriptor made = nullptr;
        EXPECT_EQ(descriptors.make(&made), 0);
        EXPECT_NE(made, nullptr);
        return made;
    }

    // The order of these puts is part of what the gate log test expects: three integers, then two
    // booleans. Change it there as well when changing it here. The caller owns the returned
    // handle.
    Descriptor MakeSettings(const Stored& values) {
        Descriptor made = Make();
        EXPECT_EQ(descriptors.putInteger(made, kOutputMode, values.outputMode), 0);
        EXPECT_EQ(descriptors.putInteger(made, kImageSize, values.imageSize), 0);
        EXPECT_EQ(descriptors.putInteger(made, kPlacement, values.placement), 0);
        EXPECT_EQ(descriptors.putBoolean(made, kAspectRatio, values.aspectRatio), 0);
        EXPECT_EQ(descriptors.putBoolean(made, kApplyPixelAspect, values.applyPixelAspect), 0);
        return made;
    }

    // Registers the settings the module's way: make, put, register, free at once.
    void RegisterSettings(const Stored& values, bool persistent = true) {
        Descriptor made = MakeSettings(values);
        // The registry keeps a copy of what it is given, which is why the handle can be freed on
        // the next line. The helper leaves no live descriptor behind, so tests may count their own
        // from zero.
        EXPECT_EQ(registry.registerDescriptor(kSettingsKey, made, persistent ? 1 : 0), 0);
        EXPECT_EQ(descriptors.free(made), 0);
    }

    // Reads through the suite tables, so it checks whichever store is being served at that moment.
    // Tests that load a file into a second store rely on this: they serve that store first and
    // then call this unchanged. The copy it gets is freed again, so the live count stays as it
    // was.
    void ExpectSettings(const Stored& expected) {
        Descriptor got = nullptr;
        ASSERT_EQ(registry.getDescriptor(kSettingsKey, &got), 0);
        ASSERT_NE(got, nullptr);
        int32_t integer = 0;
        uint8_t boolean = 0;
        EXPECT_EQ(descriptors.getInteger(got, kOutputMode, &integer), 0);
        EXPECT_EQ(integer, expected.outputMode);
        EXPECT_EQ(descriptors.getInteger(got, kImageSize, &integer), 0);
        EXPECT_EQ(integer, expected.imageSize);
        EXPECT_EQ(descriptors.getInteger(got, kPlacement, &integer), 0);
        EXPECT_EQ(integer, expected.placement);
        EXPECT_EQ(descriptors.getBoolean(got, kAspectRatio, &boolean), 0);
        EXPECT_EQ(boolean, expected.aspectRatio);
        EXPECT_EQ(descriptors.getBoolean(got, kApplyPixelAspect, &boolean), 0);
        EXPECT_EQ(boolean, expected.applyPixelAspect);
        EXPECT_EQ(descriptors.free(got), 0);
    }

    DescriptorStore store;
    // The tables come from static functions and are not tied to the member above. A call through
    // them reaches the store named by the ServingStore in force.
    const host_api::DescriptorRegistrySuite& registry = *DescriptorStore::RegistrySuite();
    const host_api::ActionDescriptorSuite& descriptors = *DescriptorStore::DescriptorSuite();

private:
    // Declared after store on purpose. Members are built in order of declaration and destroyed in
    // reverse, so the store exists before it is served and outlives the serving.
    stand_in::ServingStore serving_;
};

// ---- Typed items -------------------------------------------------------------------------

enum class Kind { kInteger, kBoolean };

struct ItemCase {
    const char* name;
    // An empty list leaves the key without an item, which is how the "missing" cases are made.
    // With two entries the second put meets an existing item and has to replace its value and its
    // kind.
    std::vector<std::pair<Kind, int32_t>> puts;  // in order, all under one key
    Kind getKind;
    int16_t code;
    int32_t value;  // what the get gives when it succeeds
};

// Each case puts its items under one key of a new descriptor, then does a single get of the wanted
// kind. Kinds are not converted: an integer 1 read as a boolean is an error, not true. Booleans
// are reduced to 0 or 1 when they pass through, so a put of 255 reads back as 1.
TEST_F(RegistryTest, ItemsKeepTheirKindAndAGetOfAnotherKindOrAMissingKeyFails) {
    const std::vector<ItemCase> cases = {
        {"integer", {{Kind::kInteger, 7}}, Kind::kInteger, 0, 7},
        {"lowest integer", {{Kind::kInteger, INT32_MIN}}, Kind::kInteger, 0, INT32_MIN},
        {"highest integer", {{Kind::kInteger, INT32_MAX}}, Kind::kInteger, 0, INT32_MAX},
        {"boolean true", {{Kind::kBoolean, 1}}, Kind::kBoolean, 0, 1},
        {"boolean false", {{Kind::kBoolean, 0}}, Kind::kBoolean, 0, 0},
        {"boolean from 255", {{Kind::kBoolean, 255}}, Kind::kBoolean, 0, 1},
        {"integer read as boolean",
         {{Kind::kInteger, 1}},
         Kind::kBoolean,
         stand_in::kDescriptorWrongKind,
         0},
        {"boolean read as integer",
         {{Kind::kBoolean, 1}},
         Kind::kInteger,
         stand_in::kDescriptorWrongKind,
         0},
        {"missing integer", {}, Kind::kInteger, stand_in::kDescriptorItemMissing, 0},
        {"missing boolean", {}, Kind::kBoolean, stand_in::kDescriptorItemMissing, 0},
        {"a later put replaces value",
         {{Kind::kInteger, 1}, {Kind::kInteger, 2}},
         Kind::kInteger,
         0,
         2},
        {"a later put replaces kind",
         {{Kind::kInteger, 1}, {Kind::kBoolean, 0}},
         Kind::kInteger,
         stand_in::kDescriptorWrongKind,
         0},
    };
    // The output variables start with patterns that no case stores. If a failing get wrote
    // anything, even a zero, the comparison with the pattern would show it.
    constexpr int32_t kUntouched = 0x5A5A5A5A;
    constexpr uint8_t kUntouchedBoolean = 0x5A;
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        Descriptor made = Make();
        for (const auto& [kind, value] : c.puts) {
            const int16_t put = kind == Kind::kInteger
                                    ? descriptors.putInteger(made, kPlacement, value)
                                    : descriptors.putBoolean(made, kPlacement, uint8_t(value));
            ASSERT_EQ(put, 0);
        }
        if (c.getKind == Kind::kInteger) {
            int32_t got = kUntouched;
            EXPECT_EQ(descriptors.getInteger(made, kPlacement, &got), c.code);
            // A zero code means the stored value must arrive; with another code the caller's
            // variable must still hold the pattern it started with.
            EXPECT_EQ(got, c.code == 0 ? c.value : kUntouched);
        } else {
            uint8_t got = kUntouchedBoolean;
            EXPECT_EQ(descriptors.getBoolean(made, kPlacement, &got), c.code);
            EXPECT_EQ(got, c.code == 0 ? uint8_t(c.value) : kUntouchedBoolean);
        }
        EXPECT_EQ(descriptors.free(made), 0);
    }
    // The loop made and freed one descriptor per case. A count above zero here would mean that a
    // put, a failed get or a free had left one behind.
    EXPECT_EQ(store.liveDescriptors(), 0);
}

TEST_F(RegistryTest, BadHandlesKeysAndPointersAreRefused) {
    // Two kinds of bad handle are tried: this one was real and has been freed, the forged one
    // below was never handed out. The store has to refuse both by looking the handle up, since
    // following either as a pointer would read memory that is not a descriptor.
    Descriptor freed = Make();
    ASSERT_EQ(descriptors.free(freed), 0);
    const auto forged = reinterpret_cast<Descriptor>(uintptr_t(0x1234));
    int32_t integer = 0;
    uint8_t boolean = 0;
    // One byte longer than the preferences format allows for a registry key. The limit is applied
    // at registration, so a key that the file could not hold does not get into the registry.
    const std::string longKey(stand_in::preferences::kMaxRegistryKeyBytes + 1, 'k');
    // A live handle for the calls where another argument is the bad one. It holds no items, so the
    // "get into null" case also shows that the null pointer is reported ahead of the missing item.
    Descriptor good = Make();
    struct Case {
        const char* name;
        std::function<int16_t()> call;
    };
    // The lambdas capture the locals above by reference and run in the loop further down. In the
    // key that is not UTF-8, the byte E9 announces a sequence of three bytes, but the string ends
    // right after it.
    const std::vector<Case> cases = {
        {"free twice", [&] { return descriptors.free(freed); }},
        {"free a forged handle", [&] { return descriptors.free(forged); }},
        {"free null", [&] { return descriptors.free(nullptr); }},
        {"put into a freed one", [&] { return descriptors.putInteger(freed, kOutputMode, 1); }},
        {"put into a forged one", [&] { return descriptors.putBoolean(forged, kAspectRatio, 1); }},
        {"get from a freed one",
         [&] { return descriptors.getInteger(freed, kOutputMode, &integer); }},
        {"get from null", [&] { return descriptors.getBoolean(nullptr, kAspectRatio, &boolean); }},
        {"get into null", [&] { return descriptors.getInteger(good, kOutputMode, nullptr); }},
        {"make into null", [&] { return descriptors.make(nullptr); }},
        {"register a freed one", [&] { return registry.registerDescriptor("k", freed, 1); }},
        {"register null key", [&] { return registry.registerDescriptor(nullptr, good, 1); }},
        {"register empty key", [&] { return registry.registerDescriptor("", good, 1); }},
        {"register a 256-byte key",
         [&] { return registry.registerDescriptor(longKey.c_str(), good, 1); }},
        {"register a key that is not UTF-8",
         [&] { return registry.registerDescriptor("caf\xE9", good, 1); }},
        {"get into null descriptor", [&] { return registry.getDescriptor(kSettingsKey, nullptr); }},
        {"get with null key",
         [&] {
             Descriptor out = nullptr;
             return registry.getDescriptor(nullptr, &out);
         }},
        {"erase with null key", [&] { return registry.eraseDescriptor(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), stand_in::kDescriptorBadArgument);
    }
    // None of the refused calls may leave a trace. The registry is still empty, and the one live
    // descriptor is the good one: the second free of the same handle did not lower the count
    // again.
    EXPECT_TRUE(store.Describe().empty());
    EXPECT_EQ(store.liveDescriptors(), 1);
    EXPECT_EQ(descriptors.free(good), 0);
}

// ---- Registry ----------------------------------------------------------------------------

TEST_F(RegistryTest, RegisterKeepsItsOwnCopyAndEveryGetHandsOutANewOne) {
    const Stored first{1, 1, 2, 1, 0};
    Descriptor made = MakeSettings(first);
    ASSERT_EQ(registry.registerDescriptor(kSettingsKey, made, 1), 0);
    ASSERT_EQ(descriptors.putInteger(made, kOutputMode, 0), 0);  // after register: not seen
    ASSERT_EQ(descriptors.free(made), 0);
    // The handle was changed to output mode 0 after it was registered, and then freed. The
    // registry must still give 1, the value it copied at the time of the call.
    ExpectSettings(first);

    Descriptor got = nullptr;
    ASSERT_EQ(registry.getDescriptor(kSettingsKey, &got), 0);
    ASSERT_EQ(descriptors.putInteger(got, kPlacement, 0), 0);  // a change to a copy: not seen
    ASSERT_EQ(descriptors.free(got), 0);
    // Placement was set to 0 in the copy handed out, yet a new get must still give 2. A module can
    // therefore edit what it got without changing the registry until it registers the result.
    ExpectSettings(first);
    EXPECT_EQ(store.liveDescriptors(), 0);
}

TEST_F(RegistryTest, NothingRegisteredGivesNoDescriptorAndNoFailure) {
    // Starts as a value other than null, so the check below proves that the call itself writes
    // null when nothing is registered. Success with a null handle is the normal answer, and a
    // caller must test for it.
    Descriptor got = reinterpret_cast<Descriptor>(uintptr_t(0x1234));
    EXPECT_EQ(registry.getDescriptor(kSettingsKey, &got), 0);
    EXPECT_EQ(got, nullptr);
    RegisterSettings(Stored{});
    EXPECT_EQ(registry.eraseDescriptor(kSettingsKey), 0);
    EXPECT_EQ(registry.getDescriptor(kSettingsKey, &got), 0);
    EXPECT_EQ(got, nullptr);
    // Erasing what is not there is reported, unlike getting it. The first erase removed the entry,
    // so the second finds none.
    EXPECT_EQ(registry.eraseDescriptor(kSettingsKey), stand_in::kDescriptorItemMissing);
    EXPECT_EQ(store.liveDescriptors(), 0);
}

TEST_F(RegistryTest, LiveDescriptorsCountMadeAndGotUntilFreed) {
    RegisterSettings(Stored{});
    ASSERT_EQ(store.liveDescriptors(), 0);
    Descriptor made = Make();
    Descriptor first = nullptr;
    Descriptor second = nullptr;
    ASSERT_EQ(registry.getDescriptor(kSettingsKey, &first), 0);
    ASSERT_EQ(registry.getDescriptor(kSettingsKey, &second), 0);
    EXPECT_NE(first, second);
    // One made and two got. Each get adds a separate copy to the count, even for the same key, and
    // the get of an unknown key below adds none because it gives null.
    EXPECT_EQ(store.liveDescriptors(), 3);
    Descriptor none = nullptr;
    ASSERT_EQ(registry.getDescriptor("nothing here", &none), 0);
    EXPECT_EQ(store.liveDescriptors(), 3);
    EXPECT_EQ(descriptors.free(first), 0);
    EXPECT_EQ(store.liveDescriptors(), 2);

    // Reset forgets the registered entries and the handles still out, here made and second.
    // Freeing them afterwards must fail as for any unknown handle, without bringing the count
    // below zero.
    store.Reset();
    EXPECT_EQ(store.liveDescriptors(), 0);
    EXPECT_TRUE(store.Describe().empty());
    EXPECT_EQ(descriptors.free(made), stand_in::kDescriptorBadArgument);
    EXPECT_EQ(descriptors.free(second), stand_in::kDescriptorBadArgument);
    // A handle made after the reset is not one of the forgotten ones.
    Descriptor fresh = Make();
    // If a new handle could equal a forgotten one, a stale free from before the reset would
    // destroy the new descriptor without any error.
    EXPECT_NE(fresh, made);
    EXPECT_NE(fresh, second);
    EXPECT_EQ(descriptors.free(fresh), 0);
}

TEST_F(RegistryTest, TheLimitsOfThePreferencesFileHold) {
    Descriptor made = Make();
    // Fills the descriptor with the keys 0 to kMaxItems - 1, so the put after the loop is the
    // first that needs a new place. The limit counts distinct keys, not puts: key 0 can still be
    // replaced, even by an item of another kind.
    for (uint32_t key = 0; key < stand_in::preferences::kMaxItems; ++key) {
        ASSERT_EQ(descriptors.putInteger(made, key, int32_t(key)), 0);
    }
    EXPECT_EQ(descriptors.putInteger(made, uint32_t(stand_in::preferences::kMaxItems), 0),
              stand_in::kDescriptorOutOfMemory);
    EXPECT_EQ(descriptors.putBoolean(made, 0, 1), 0) << "replacing an item needs no room";
    // One full descriptor serves for all the keys, as the registry copies it each time. The keys
    // "key 0", "key 1" and so on fill the registry to its limit, and then a new key is refused
    // while an old one can be registered again.
    for (size_t n = 0; n < stand_in::preferences::kMaxDescriptors; ++n) {
        ASSERT_EQ(registry.registerDescriptor(("key " + std::to_string(n)).c_str(), made, 1), 0);
    }
    EXPECT_EQ(registry.registerDescriptor("one too many", made, 1),
              stand_in::kDescriptorOutOfMemory);
    EXPECT_EQ(registry.registerDescriptor("key 0", made, 0), 0) << "replacing needs no room";
    EXPECT_EQ(descriptors.free(made), 0);
}

// ---- Persistence ---------------------------------------------------------------------------

TEST_F(RegistryTest, PersistentDescriptorsSurviveIntoAnotherStoreThroughTheFile) {
    TempDir folder;
    const std::wstring file = folder.File(L"preferences.json");
    const Stored values{1, 1, 2, 1, 0};
    RegisterSettings(values);
    // The last registration decides whether the entry is kept. If the flag of this middle call
    // stuck, the settings would be missing from the second store.
    RegisterSettings(values, false);  // the same key again, now not persistent...
    RegisterSettings(values, true);   // ...and persistent once more
    Descriptor odd = Make();
    // Puts the hard cases into one descriptor: a key that needs the hex spelling, the lowest
    // integer, and a key whose quote and backslash have to be escaped in the file. The registry
    // key adds a character of two bytes, quotes and a line break.
    ASSERT_EQ(descriptors.putInteger(odd, kUnprintableKey, INT32_MIN), 0);
    ASSERT_EQ(descriptors.putBoolean(odd, FourCharCode("a\"\\b"), 1), 0);
    ASSERT_EQ(registry.registerDescriptor("caf\xC3\xA9 \"quoted\"\n", odd, 1), 0);
    ASSERT_EQ(registry.registerDescriptor("only this run", odd, 0), 0);
    ASSERT_EQ(descriptors.free(odd), 0);

    std::string error;
    ASSERT_TRUE(store.Save(file, error)) << error;
    const std::optional<std::string> text = ReadBytes(file);
    ASSERT_TRUE(text);
    // Pins the written text itself, which the comparison of two stores cannot do: a writer and a
    // reader that changed together would still agree with each other but could no longer read
    // files saved before.
    EXPECT_NE(text->find("\"frty\": {\"integer\": 1}"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"0x00000001\": {\"integer\": -2147483648}"), std::string::npos);

    DescriptorStore second;
    std::string report;
    ASSERT_TRUE(second.Load(file, report));
    EXPECT_EQ(report, "");
    // What the second store should hold is what the first one shows, less the entry registered as
    // not persistent. That entry stays in the first store, so it has to be taken out of the
    // expected copy by hand.
    auto expected = store.Describe();
    expected.erase("only this run");
    EXPECT_EQ(second.Describe(), expected);
    // From here the suite tables reach the second store, so ExpectSettings reads what came from
    // the file. It is declared after that store and so is gone before the store is destroyed.
    stand_in::ServingStore servingSecond(second);
    ExpectSettings(values);
    EXPECT_EQ(second.liveDescriptors(), 0);
}

TEST_F(RegistryTest, LoadReplacesWhatWasRegisteredAndAMissingFileIsAFirstStart) {
    TempDir folder;
    // Without an entry to begin with, the empty registry below would prove nothing. The load has
    // to drop it even though there is no file to put in its place.
    RegisterSettings(Stored{});
    // The text is cleared by a successful load as well. A caller can thus take an empty report to
    // mean that there is nothing to tell.
    std::string report = "stale";
    EXPECT_TRUE(store.Load(folder.File(L"never-written.json"), report));
    EXPECT_EQ(report, "");
    EXPECT_TRUE(store.Describe().empty());
    // A path whose folder does not exist counts as a first start too, with success and an empty
    // report.
    EXPECT_TRUE(store.Load(folder.File(L"no folder\\preferences.json"), report));
    EXPECT_EQ(report, "");
}

TEST_F(RegistryTest, SavingReplacesTheFileWholeOrNotAtAll) {
    TempDir folder;
    const std::wstring file = folder.File(L"preferences.json");
    // Save writes to this neighbouring name first and then puts the result in place of the old
    // file. A write that fails halfway therefore leaves the last good file as it was.
    const std::wstring newFile = file + L".new";
    std::string error;
    RegisterSettings(Stored{0, 0, 0, 0, 1});
    ASSERT_TRUE(store.Save(file, error)) << error;
    const std::optional<std::string> before = ReadBytes(file);
    ASSERT_TRUE(before);
    EXPECT_FALSE(Exists(newFile));

    // A leftover new file from a write that never finished is simply written over.
    WriteBytes(newFile, "half a file");
    RegisterSettings(Stored{1, 0, 1, 0, 1});
    ASSERT_TRUE(store.Save(file, error)) << error;
    EXPECT_FALSE(Exists(newFile));
    const std::optional<std::string> replaced = ReadBytes(file);
    ASSERT_TRUE(replaced);
    // Output mode and placement went from 0 to 1, so equal text would mean that the second save
    // had not reached the file.
    EXPECT_NE(*replaced, *before);

    // When the new file cannot be written, the old one stays as it was.
    ASSERT_TRUE(CreateDirectoryW(newFile.c_str(), nullptr));
    // The folder just made occupies the name of the new file, so the save fails at its first step.
    // These settings differ from the ones saved last, which makes a partly done save visible in
    // the checks below.
    RegisterSettings(Stored{1, 1, 3, 1, 0});
    EXPECT_FALSE(store.Save(file, error));
    EXPECT_NE(error.find(Narrow(newFile)), std::string::npos) << error;
    // The earlier content was checked to be present, so this comparison also fails if the file has
    // disappeared.
    EXPECT_EQ(ReadBytes(file), replaced);
    DescriptorStore second;
    std::string report;
    ASSERT_TRUE(second.Load(file, report)) << report;
    stand_in::ServingStore servingSecond(second);
    // The file still gives the settings of the second save, with placement 1, and not those of the
    // refused third one, with placement 3.
    ExpectSettings(Stored{1, 0, 1, 0, 1});

    // Nor may the file be replaced when the target is a folder.
    const std::wstring folderTarget = folder.File(L"a folder");
    ASSERT_TRUE(CreateDirectoryW(folderTarget.c_str(), nullptr));
    EXPECT_FALSE(store.Save(folderTarget, error));
    EXPECT_TRUE(IsFolder(folderTarget));
    // Here the failure comes from the target and not from the new file's name. A refused save must
    // not leave its new file lying beside the target.
    EXPECT_FALSE(Exists(folderTarget + L".new"));
}

struct DamageCase {
    const char* name;
    // A string rather than a character pointer, because some cases contain NUL bytes and the tests
    // compare the content to the last byte.
    std::string bytes;
    const char* reasonPart;  // shows which rule caught it
};

// Most cases wrap their text in PreferencesText, which supplies a valid frame, so that a single
// rule is broken and reasonPart can tell which one answered. A new rule for the reader should get
// a case built in the same way.
std::vector<DamageCase> DamageCases() {
    const std::string good = PreferencesText("\"k\": {\"frty\": {\"integer\": 1}}");
    std::string deep = PreferencesText("\"k\": {\"frty\": {\"integer\": [[[[[[1]]]]]]}}");
    // Spaces after a JSON value are allowed, so this text is valid apart from its length. It is
    // longer than the limit by the size of the good text, and the size check alone can refuse it.
    std::string huge = good + std::string(stand_in::preferences::kMaxFileBytes, ' ');
    // Strings with a NUL inside are given with their length, since a plain literal would end at
    // the first NUL; the 13 of the binary case takes in the literal's closing NUL. The integer
    // 2147483648 is one more than the largest 32-bit value. 0x66727479 is "frty" in hex, so that
    // case names one item twice although the two texts differ.
    return {
        {"empty file", "",
         "line 1, column 1: syntax error while parsing value - unexpected end of input"},
        {"cut short", good.substr(0, good.size() / 2), "unexpected end of input"},
        {"binary", std::string("\x00\x01\xFF\xFE garbage", 13), "line 1, column 1: a NUL byte"},
        {"not JSON", "frty=1\nscop=0\n",
         "line 1, column 2: syntax error while parsing value - invalid literal"},
        {"an array", "[1, 2]", "no object"},
        {"another program's file", "{\"format\": \"other\", \"version\": 1, \"descriptors\": {}}",
         "not an Imagewerk"},
        {"a later version",
         "{\"format\": \"imagewerk-host-preferences\", \"version\": 2, \"descriptors\": {}}",
         "version 2"},
        {"no descriptors", "{\"format\": \"imagewerk-host-preferences\", \"version\": 1}",
         "needed"},
        {"an unknown member",
         "{\"format\": \"imagewerk-host-preferences\", \"version\": 1, \"descriptors\": {}, "
         "\"extra\": 1}",
         "unknown member"},
        {"an item twice",
         PreferencesText("\"k\": {\"frty\": {\"integer\": 1}, \"frty\": {\"integer\": 2}}"),
         "twice"},
        {"an item twice in two spellings",
         PreferencesText("\"k\": {\"frty\": {\"integer\": 1}, \"0x66727479\": {\"integer\": 2}}"),
         "twice"},
        {"a descriptor twice", PreferencesText("\"k\": {}, \"k\": {}"), "twice"},
        {"integer too large", PreferencesText("\"k\": {\"frty\": {\"integer\": 2147483648}}"),
         "32-bit"},
        {"integer beyond any number",
         PreferencesText("\"k\": {\"frty\": {\"integer\": -21E47483648}}"), "number overflow"},
        {"integer with a fraction", PreferencesText("\"k\": {\"frty\": {\"integer\": 1.0}}"),
         "whole"},
        {"boolean as a number", PreferencesText("\"k\": {\"devt\": {\"boolean\": 1}}"),
         "true or false"},
        {"an unknown kind", PreferencesText("\"k\": {\"frty\": {\"real\": 1}}"), "kind"},
        {"two kinds", PreferencesText("\"k\": {\"frty\": {\"integer\": 1, \"boolean\": true}}"),
         "one member"},
        {"a short item key", PreferencesText("\"k\": {\"fr\": {\"integer\": 1}}"),
         "four printable"},
        {"a registry key with NUL", PreferencesText("\"k\\u0000\": {}"), "NUL"},
        {"a registry key not UTF-8", PreferencesText("\"caf\xE9\": {}"), "UTF-8"},
        {"a lone surrogate", PreferencesText("\"\\ud800\": {}"), "surrogate"},
        {"a raw line break in a key", PreferencesText("\"a\nb\": {}"), "control character"},
        {"nested too deep", deep, "deep"},
        {"text after the file", good + "{}", "expected end of input"},
        {"text after a NUL byte", good + std::string("\0{}", 3), "a NUL byte"},
        {"larger than allowed", huge, "larger than"},
    };
}

TEST_F(RegistryTest, ADamagedFileIsReportedKeptAsideAndReplacedByAnEmptyRegistry) {
    for (const DamageCase& c : DamageCases()) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, so the first free number for the kept copy is 1 each
        // time.
        TempDir folder;
        const std::wstring file = folder.File(L"preferences.json");
        const std::wstring aside = file + L".damaged-1";
        WriteBytes(file, c.bytes);
        // The entry registered here must be gone after the failed load. The result is an empty
        // registry, not the one from before.
        RegisterSettings(Stored{});

        std::string report;
        EXPECT_FALSE(store.Load(file, report));
        EXPECT_NE(report.find(Narrow(file)), std::string::npos) << report;
        EXPECT_NE(report.find(c.reasonPart), std::string::npos) << report;
        EXPECT_NE(report.find("kept as " + Narrow(aside)), std::string::npos) << report;
        EXPECT_TRUE(store.Describe().empty());
        // The kept copy must match byte for byte, including NULs and the oversized text, so that
        // the user can still recover something from it.
        EXPECT_EQ(ReadBytes(aside), c.bytes);
        // The damaged file was renamed, not copied. With its old name free, the next load counts
        // as a first start and the next save is allowed.
        EXPECT_FALSE(Exists(file));

        // Reported once: the next start finds no file, and what is saved then reads back.
        EXPECT_TRUE(store.Load(file, report));
        EXPECT_EQ(report, "");
        RegisterSettings(Stored{});
        std::string error;
        ASSERT_TRUE(store.Save(file, error)) << error;
        EXPECT_TRUE(store.Load(file, report)) << report;
        EXPECT_EQ(store.Describe().size(), 1u);
        // Neither the later loads nor the save may touch the copy that was put aside.
        EXPECT_EQ(ReadBytes(aside), c.bytes);
    }
}

TEST_F(RegistryTest, ADamagedFileIsKeptAsideUnderTheFirstFreeName) {
    TempDir folder;
    const std::wstring file = folder.File(L"preferences.json");
    const std::string earlier = "an earlier damaged file";
    const std::string damaged = "{\"format\": ";
    // Number 1 is taken, so the host has to go on to number 2. Renaming over the existing copy
    // would lose the earlier file, which is why its content is checked as well.
    WriteBytes(file + L".damaged-1", earlier);
    WriteBytes(file, damaged);

    std::string report;
    EXPECT_FALSE(store.Load(file, report));
    EXPECT_NE(report.find("is damaged"), std::string::npos) << report;
    EXPECT_NE(report.find("kept as " + Narrow(file) + ".damaged-2"), std::string::npos) << report;
    EXPECT_EQ(ReadBytes(file + L".damaged-2"), damaged);
    EXPECT_EQ(ReadBytes(file + L".damaged-1"), earlier);
    EXPECT_FALSE(Exists(file));
}

struct NotReadCase {
    const char* name;
    // Puts something at the path (the file holds kGoodFile unless it makes a folder) and
    // holds what keeps the file busy for as long as the returned object lives.
    std::function<std::shared_ptr<void>(const std::wstring& path)> arrange;
    const char* reasonPart;
    const char* codePart;  // the system's code, where one is the reason
};

// The registry key in this text is the one the tests use as kSettingsKey; the test of a briefly
// busy file looks the entry up under that name after loading.
const std::string kGoodFile =
    PreferencesText("\"Imagewerk FireWire Export Plugin\": {\"asrt\": {\"integer\": 2}}");

// A file that cannot be read is not the same as a damaged one: its content may be good. So it is
// neither renamed nor replaced, and the store remembers the failed load and refuses to save to
// that path for the rest of the run.
TEST_F(RegistryTest, ABusyFileOrAFolderIsReportedAndNeverMovedOrWrittenOver) {
    // The cases write the file first and take hold of it second, as a write would otherwise run
    // into the handle. Error 32 is the Windows code for a sharing violation. The holders have
    // different types but all fit a shared_ptr<void>, which still calls the right destructor.
    const NotReadCase cases[] = {
        {"a folder",
         [](const std::wstring& path) {
             EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
             return std::shared_ptr<void>();
         },
         "is a folder, not a file", ""},
        {"held open by another program",
         [](const std::wstring& path) {
             WriteBytes(path, kGoodFile);
             return std::shared_ptr<void>(std::make_shared<HeldOpen>(path));
         },
         "is busy: another program holds it open (", "error 32"},
        {"locked by another host",
         [](const std::wstring& path) {
             WriteBytes(path, kGoodFile);
             return std::shared_ptr<void>(
                 std::make_shared<stand_in::preferences::PreferencesLock>(path));
         },
         "is busy: another host kept it", "error 32"},
    };
    for (const NotReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::wstring file = folder.File(L"preferences.json");
        // Must stay alive across the load, because dropping it lets go of the file or the lock.
        std::shared_ptr<void> holder = c.arrange(file);
        const bool folderCase = IsFolder(file);

        std::string report;
        EXPECT_FALSE(store.Load(file, report));
        EXPECT_NE(report.find(Narrow(file)), std::string::npos) << report;
        EXPECT_NE(report.find(c.reasonPart), std::string::npos) << report;
        EXPECT_NE(report.find(c.codePart), std::string::npos) << report;
        EXPECT_NE(report.find("will not write the file"), std::string::npos) << report;
        EXPECT_TRUE(store.Describe().empty());
        // Let go before the save below. The refusal then has to come from what the store remembers
        // of the load, and not from the file still being busy.
        holder.reset();

        // Nothing was moved, and the settings of this run are not written over the file.
        RegisterSettings(Stored{});
        std::string error;
        EXPECT_FALSE(store.Save(file, error));
        EXPECT_NE(error.find("not written over"), std::string::npos) << error;
        EXPECT_FALSE(Exists(file + L".damaged-1"));
        // Its absence shows that the refused save left no half-finished new file beside the
        // original.
        EXPECT_FALSE(Exists(file + L".new"));
        if (folderCase)
            EXPECT_TRUE(IsFolder(file));
        else
            EXPECT_EQ(ReadBytes(file), kGoodFile);
    }
}

// Runs in a thread of its own, so that the file is let go while the test is inside Load. The
// argument is the test's own HeldOpen, which must therefore outlive this thread.
DWORD WINAPI ReleaseSoon(void* held) {
    Sleep(300);
    static_cast<HeldOpen*>(held)->Release();
    return 0;
}

// Load tries again for a while before it calls a file busy. The file is held when the load starts
// and is let go after about 300 milliseconds, so a shorter wait inside Load would make this test
// fail.
TEST_F(RegistryTest, AFileBusyForAMomentIsWaitedFor) {
    TempDir folder;
    const std::wstring file = folder.File(L"preferences.json");
    WriteBytes(file, kGoodFile);
    HeldOpen held(file);
    HANDLE releaser = CreateThread(nullptr, 0, ReleaseSoon, &held, 0, nullptr);
    ASSERT_NE(releaser, nullptr);
    std::string report;
    EXPECT_TRUE(store.Load(file, report)) << report;
    // The thread uses held, which lives on this function's stack. Returning before the thread has
    // ended would leave it with a pointer to a destroyed object.
    WaitForSingleObject(releaser, INFINITE);
    CloseHandle(releaser);
    // The content must have arrived as well. An empty registry with a successful result would mean
    // that the busy file had been taken for a missing one.
    EXPECT_EQ(store.Describe().at(kSettingsKey), "{asrt: 2} persistent");
}

TEST_F(RegistryTest, ADamagedFileThatCannotBeKeptAsideIsNeverWrittenOver) {
    TempDir folder;
    const std::wstring file = folder.File(L"preferences.json");
    // JSON that stops after the first member name. The holder below lets others read, so Load does
    // see this text and judges it damaged; it is the rename that fails.
    const std::string damaged = "{\"format\": ";
    WriteBytes(file, damaged);
    // Another program reads it and lets nobody rename it meanwhile.
    HeldOpen held(file, FILE_SHARE_READ);

    std::string report;
    EXPECT_FALSE(store.Load(file, report));
    // The report has to name both the step that failed and the name that was tried, as the user
    // finds the damaged file still under its old name.
    EXPECT_NE(report.find("could not be kept aside (cannot rename it to " + Narrow(file) +
                          ".damaged-1: "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("error 32"), std::string::npos) << report;
    // As in the test of busy files, the holder is gone before the save, so nothing but the store's
    // own memory of the load can stop it. Saving here would destroy the one copy of the damaged
    // content.
    held.Release();
    RegisterSettings(Stored{});
    std::string error;
    EXPECT_FALSE(store.Save(file, error));
    EXPECT_NE(error.find("not written over"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(file), damaged);
    EXPECT_FALSE(Exists(file + L".damaged-1"));
}

// However many copies there are already, the newest are kept and the new one joins them.
TEST_F(RegistryTest, TheKeptCopiesOfDamagedFilesAreBoundedKeepingTheNewest) {
    // The counts lie on both sides of the limit: no copies, one place left, exactly full, and far
    // above it. The last one shows that a single load clears the whole excess and not just one
    // copy.
    const int earlierCases[] = {0, kMaxDamagedCopies - 1, kMaxDamagedCopies,
                                kMaxDamagedCopies + 90};
    for (const int earlier : earlierCases) {
        SCOPED_TRACE(std::to_string(earlier) + " copies kept before");
        TempDir folder;
        const std::wstring file = folder.File(L"preferences.json");
        const auto copy = [&](int n) { return file + L".damaged-" + std::to_wstring(n); };
        // Every copy carries its own number as text, so the check below can tell a copy that
        // stayed in place from one that was renamed.
        for (int n = 1; n <= earlier; ++n) WriteBytes(copy(n), "copy " + std::to_string(n));
        // Not a copy of the host's: left alone whatever the count.
        WriteBytes(file + L".damaged-notes", "notes");
        const std::string damaged = "{\"format\": ";
        WriteBytes(file, damaged);

        std::string report;
        EXPECT_FALSE(store.Load(file, report));
        const int newest = earlier + 1;
        EXPECT_NE(report.find("kept as " + Narrow(copy(newest))), std::string::npos) << report;
        EXPECT_EQ(ReadBytes(copy(newest)), damaged);
        // With earlier equal to the limit, newest is the limit plus 1 and this gives 2, so copy 1
        // goes. With 90 more it gives 92, and copies 1 to 91 go. With fewer copies than the limit
        // the subtraction falls to 1 or below, and max keeps the loop starting at the first copy.
        const int oldestKept = std::max(1, newest - kMaxDamagedCopies + 1);
        for (int n = 1; n < newest; ++n) {
            if (n >= oldestKept)
                EXPECT_EQ(ReadBytes(copy(n)), "copy " + std::to_string(n)) << n;
            else
                EXPECT_FALSE(Exists(copy(n))) << n;
        }
        // The name begins like a copy's but does not end in a number. Cleaning up by the beginning
        // of the name alone would delete it.
        EXPECT_EQ(ReadBytes(file + L".damaged-notes"), "notes");
    }
}

// A name among the copies that is a link is no copy of the host's: when the oldest go, it stays,
// and so does what it leads to.
TEST_F(RegistryTest, AnOldCopyThatIsALinkIsNeverDeletedNorWhatItLeadsTo) {
    TempDir folder;
    const std::wstring file = folder.File(L"preferences.json");
    const std::wstring users = folder.File(L"users.txt");
    WriteBytes(users, "the user's own file");
    // The link takes number 1, the oldest place and so the first to go when the limit is passed.
    ASSERT_TRUE(test_support::MakeSymbolicLink(users, file + L".damaged-1"));
    // The numbers 2 up to the limit, together with the link, fill all the places. The damaged file
    // becomes number limit + 1, which pushes number 1 out of range and puts the link in question.
    for (int n = 2; n <= kMaxDamagedCopies; ++n)
        WriteBytes(file + L".damaged-" + std::to_wstring(n), "copy");
    WriteBytes(file, "{\"format\": ");

    std::string report;
    EXPECT_FALSE(store.Load(file, report));
    EXPECT_NE(report.find("kept as " + Narrow(file) + ".damaged-" +
                          std::to_string(kMaxDamagedCopies + 1)),
              std::string::npos)
        << report;
    EXPECT_TRUE(Exists(file + L".damaged-1"));
    // Deleting or writing through the link would show up here, in the file outside the copies.
    EXPECT_EQ(ReadBytes(users), "the user's own file");
}

// ---- Hosts sharing one file ---------------------------------------------------------------

using stand_in::preferences::Entry;

// The settings descriptor as the file keeps it.
Entry SettingsEntry(const Stored& v) {
    using stand_in::preferences::ItemKind;
    // The items stand in the order in which MakeSettings puts them. The test below compares whole
    // vectors, so the order counts as well as the values.
    return {kSettingsKey,
            {{kOutputMode, ItemKind::kInteger, v.outputMode},
             {kImageSize, ItemKind::kInteger, v.imageSize},
             {kPlacement, ItemKind::kInteger, v.placement},
             {kAspectRatio, ItemKind::kBoolean, v.aspectRatio},
             {kApplyPixelAspect, ItemKind::kBoolean, v.applyPixelAspect}}};
}

// Its key has to be spelled in hex in the file, so the cases that keep this entry also take such a
// key through a read and a write by a host that knows nothing about it.
const Entry kOtherModule{"another module",
                         {{kUnprintableKey, stand_in::preferences::ItemKind::kInteger, 7}}};

struct SharedCase {
    const char* name;
    // What another host or the command line stores while this host runs.
    std::function<void(std::vector<Entry>&)> meanwhile;
    // What this host's module does to the registry it loaded.
    std::function<void()> thisRun;
    // The whole content of the file after the save, entries in order. An empty list means that the
    // file holds no descriptor.
    std::vector<Entry> expected;
};

// Changes the value in place and does nothing when the settings or the item are absent. Kind and
// position stay, so the result can be compared with SettingsEntry.
void SetPlacement(std::vector<Entry>& entries, int32_t placement) {
    for (Entry& entry : entries)
        for (auto& item : entry.items)
            if (entry.key == kSettingsKey && item.key == kPlacement) item.value = placement;
}

// Save merges three states: what this host loaded, what the file holds now, and what the registry
// holds. An item equal to its loaded value counts as unchanged here, and the file's value wins; a
// changed item wins over the file. With placement loaded as 0, stored by the other as 2 and
// registered again as 0, the file keeps 2; registered as 3, it becomes 3.
TEST_F(RegistryTest, WhatAnotherHostStoredMeanwhileIsKeptUnlessThisHostChangedIt) {
    const Stored loaded{0, 0, 0, 0, 1};
    // Descriptors follow the same idea as items. One that is gone from the file stays gone if this
    // host left it alone, but comes back with all its items if this host changed any of them.
    // Otherwise the file would hold a descriptor with only the changed item in it.
    const SharedCase cases[] = {
        {"a setting stored meanwhile is not reverted by storing what was loaded",
         [](std::vector<Entry>& e) { SetPlacement(e, 2); },
         [&] { RegisterSettings(loaded); },
         {SettingsEntry({0, 0, 2, 0, 1})}},
        {"changes of different items are both kept",
         [](std::vector<Entry>& e) { SetPlacement(e, 2); },
         [this] {
             RegisterSettings({1, 0, 0, 0, 1});
         },
         {SettingsEntry({1, 0, 2, 0, 1})}},
        {"this host's change of the same item is the later one",
         [](std::vector<Entry>& e) { SetPlacement(e, 2); },
         [this] {
             RegisterSettings({0, 0, 3, 0, 1});
         },
         {SettingsEntry({0, 0, 3, 0, 1})}},
        {"another module's descriptor stored meanwhile stays",
         [](std::vector<Entry>& e) { e.push_back(kOtherModule); },
         [this] {
             RegisterSettings({1, 1, 1, 1, 0});
         },
         {SettingsEntry({1, 1, 1, 1, 0}), kOtherModule}},
        {"a descriptor this host erased goes, another's stays",
         [](std::vector<Entry>& e) { e.push_back(kOtherModule); },
         [this] { EXPECT_EQ(registry.eraseDescriptor(kSettingsKey), 0); },
         {kOtherModule}},
        {"a descriptor reset meanwhile and changed here is stored whole",
         [](std::vector<Entry>& e) { e.clear(); },
         [this] {
             RegisterSettings({1, 0, 0, 0, 1});
         },
         {SettingsEntry({1, 0, 0, 0, 1})}},
        {"a descriptor reset meanwhile and left alone here stays reset",
         [](std::vector<Entry>& e) { e.clear(); },
         [&] { RegisterSettings(loaded); },
         {}},
    };
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::wstring file = folder.File(L"preferences.json");
        WriteBytes(file, stand_in::preferences::WritePreferences({SettingsEntry(loaded)}));
        std::string report;
        // This load fixes the state that later changes are measured against, so it has to come
        // before the other host's change.
        ASSERT_TRUE(store.Load(file, report)) << report;

        std::string error;
        // Plays the other host: it changes the file directly, behind the back of the store, which
        // learns of it no earlier than in its own save.
        ASSERT_TRUE(stand_in::preferences::ChangePreferencesFile(
            file,
            [&](std::vector<Entry>& entries, std::string&) {
                c.meanwhile(entries);
                return true;
            },
            error))
            << error;
        // Runs after the file was changed, but works on the registry as it was loaded before that
        // change.
        c.thisRun();
        ASSERT_TRUE(store.Save(file, error)) << error;

        std::vector<Entry> stored;
        std::string reason;
        const std::optional<std::string> text = ReadBytes(file);
        ASSERT_TRUE(text);
        // Reads the file back into entries, so the comparison does not depend on spacing or
        // layout. The text is printed if it fails.
        ASSERT_TRUE(stand_in::preferences::ReadPreferences(*text, stored, reason)) << reason;
        EXPECT_EQ(stored, c.expected) << *text;
        // Once the save is over, both the lock file and the new file must be gone from the folder.
        EXPECT_FALSE(Exists(file + L".lock"));
        EXPECT_FALSE(Exists(file + L".new"));
    }
}

// One host of several saving one file at once: it registers "host <index>" and saves.
struct Saver {
    // The test thread fills in file and index before the thread starts; the thread then writes
    // saved and error. The test reads those after waiting for the thread, so the struct needs no
    // lock.
    std::wstring file;
    int index = 0;
    bool saved = false;
    std::string error;
};

DWORD WINAPI SaveOwnDescriptor(void* param) {
    auto& saver = *static_cast<Saver*>(param);
    DescriptorStore own;
    std::string report;
    // By now other threads may have saved already, so this load finds anything from no entry to
    // fifteen. Whatever is saved between this load and the save below has to survive through the
    // merge.
    if (!own.Load(saver.file, report)) saver.error = report;
    Descriptor made = nullptr;
    // Calls the store's own methods rather than the suite tables, because the tables reach the one
    // store that is being served, while each thread here needs its own.
    own.Make(&made);
    own.PutInteger(made, kOutputMode, saver.index);
    own.Register(("host " + std::to_string(saver.index)).c_str(), made, true);
    own.Free(made);
    // After a failed load the save is not tried, and error keeps the load's report for the message
    // in the test.
    saver.saved = saver.error.empty() && own.Save(saver.file, saver.error);
    return 0;
}

// Hosts in threads of one process, each with a store of its own, saving one file at once.
TEST(SharedPreferences, StoresSavingAtOnceLoseNoDescriptor) {
    constexpr int kStores = 16;
    TempDir folder;
    const std::wstring file = folder.File(L"preferences.json");
    // Given its full size at once. The threads hold pointers to the elements, so the vector must
    // not grow and move them while the threads run.
    std::vector<Saver> savers(kStores);
    std::vector<HANDLE> threads;
    for (int i = 0; i < kStores; ++i) {
        savers[i].file = file;
        savers[i].index = i;
        threads.push_back(CreateThread(nullptr, 0, SaveOwnDescriptor, &savers[i], 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    DescriptorStore after;
    std::string report;
    // A fresh store reads the file when all threads have ended, so the check depends on the file
    // alone and not on what any saver believed it had stored.
    ASSERT_TRUE(after.Load(file, report)) << report;
    const auto described = after.Describe();
    for (const Saver& saver : savers) {
        EXPECT_TRUE(saver.saved) << saver.index << ": " << saver.error;
        const auto found = described.find("host " + std::to_string(saver.index));
        ASSERT_NE(found, described.end()) << saver.index;
        // The value repeats the index, so "host 3" must read {frty: 3} persistent. This catches an
        // entry stored under the name of another host, which a check of the names alone would
        // miss.
        EXPECT_EQ(found->second, "{frty: " + std::to_string(saver.index) + "} persistent");
    }
    EXPECT_FALSE(Exists(file + L".lock"));
}

// ---- Fault injection -----------------------------------------------------------------------

struct FaultCase {
    // Does two jobs: it tells the gate which calls to catch, and the chain of ifs in the test
    // picks the call to make by the same name.
    const char* operation;
    // What the call is about, as the gate sees it: the registry key, or the four characters of the
    // item key. It is empty for make and free.
    std::string detail;
    int32_t code;      // what the fault asks for; -1: the natural failure
    int16_t expected;  // what the operation gives
};

// Each case arms one fault, makes the one call it is meant for, and then checks the result, the
// log and that nothing changed. The code -1 gives the error that the operation would give by
// itself: erase then reports a missing item although the item is there.
TEST_F(RegistryTest, EveryOperationFailsThroughTheGateWithoutEffect) {
    constexpr int32_t kInjected = -4242;
    const std::vector<FaultCase> cases = {
        {"registry.register", kSettingsKey, kInjected, kInjected},
        {"registry.register", kSettingsKey, -1, stand_in::kDescriptorOutOfMemory},
        {"registry.erase", kSettingsKey, kInjected, kInjected},
        {"registry.erase", kSettingsKey, -1, stand_in::kDescriptorItemMissing},
        {"registry.get", kSettingsKey, kInjected, kInjected},
        {"registry.get", kSettingsKey, -1, stand_in::kDescriptorOutOfMemory},
        {"descriptor.make", "", kInjected, kInjected},
        {"descriptor.make", "", -1, stand_in::kDescriptorOutOfMemory},
        {"descriptor.free", "", kInjected, kInjected},
        {"descriptor.free", "", -1, stand_in::kDescriptorBadArgument},
        {"descriptor.putInteger", "asrt", kInjected, kInjected},
        {"descriptor.putInteger", "asrt", -1, stand_in::kDescriptorOutOfMemory},
        {"descriptor.putBoolean", "devt", kInjected, kInjected},
        {"descriptor.putBoolean", "devt", -1, stand_in::kDescriptorOutOfMemory},
        {"descriptor.getInteger", "scop", kInjected, kInjected},
        {"descriptor.getInteger", "scop", -1, stand_in::kDescriptorItemMissing},
        {"descriptor.getBoolean", "dpar", kInjected, kInjected},
        {"descriptor.getBoolean", "dpar", -1, stand_in::kDescriptorItemMissing},
    };
    const Stored values{1, 1, 2, 1, 0};
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.code));
        store.Reset();
        RegisterSettings(values);
        // Differs from the registered values in all five items. If a failing register or put took
        // effect after all, the comparisons below would see it.
        Descriptor held = MakeSettings(Stored{0, 0, 0, 0, 1});
        const auto before = store.Describe();
        // Cleared after the setup, whose own calls are logged too. The check for exactly one
        // record depends on this.
        stand_in::ClearGateLog();
        stand_in::CallFault fault;
        fault.operation = c.operation;
        fault.detail = c.detail;
        fault.code = c.code;
        // Armed last. The setup uses make, put, register and free itself, so an earlier fault
        // would hit the setup instead of the call under test.
        stand_in::AddGateFault(fault);

        const std::string operation = c.operation;
        Descriptor out = reinterpret_cast<Descriptor>(uintptr_t(0x1234));
        int32_t integer = 0x5A5A;
        uint8_t boolean = 0x5A;
        int16_t code = 0;
        if (operation == "registry.register") {
            code = registry.registerDescriptor(kSettingsKey, held, 1);
        } else if (operation == "registry.erase") {
            code = registry.eraseDescriptor(kSettingsKey);
        } else if (operation == "registry.get") {
            code = registry.getDescriptor(kSettingsKey, &out);
        } else if (operation == "descriptor.make") {
            code = descriptors.make(&out);
        } else if (operation == "descriptor.free") {
            code = descriptors.free(held);
        } else if (operation == "descriptor.putInteger") {
            code = descriptors.putInteger(held, kPlacement, 9);
        } else if (operation == "descriptor.putBoolean") {
            code = descriptors.putBoolean(held, kAspectRatio, 1);
        } else if (operation == "descriptor.getInteger") {
            code = descriptors.getInteger(held, kImageSize, &integer);
        } else {
            code = descriptors.getBoolean(held, kApplyPixelAspect, &boolean);
        }
        EXPECT_EQ(code, c.expected);
        // The checks that follow use the same operations, so the fault must be gone before them.
        stand_in::ClearGateFaults();

        ASSERT_EQ(stand_in::GateLog().size(), 1u);
        const stand_in::CallRecord& record = stand_in::GateLog().front();
        EXPECT_EQ(record.operation, c.operation);
        EXPECT_EQ(record.detail, c.detail);
        EXPECT_EQ(record.result, c.expected);
        EXPECT_TRUE(record.injected);

        // Nothing happened: the registry, the held descriptor and the outputs are as before.
        EXPECT_EQ(store.Describe(), before);
        // The one live descriptor is held. A failed make or get must not have created another, and
        // a failed free must not have taken this one away.
        EXPECT_EQ(store.liveDescriptors(), 1);
        // A failing make or get sets the handle to null, so the caller is not left with the old
        // value. The getters below act the other way and leave the output as it was.
        if (operation == "registry.get" || operation == "descriptor.make") {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(integer, 0x5A5A);
        EXPECT_EQ(boolean, 0x5A);
        // Still the 0 from the setup and not the 9 of the failed put. Reading it also proves that
        // the handle works after a failed free.
        EXPECT_EQ(descriptors.getInteger(held, kPlacement, &integer), 0);
        EXPECT_EQ(integer, 0);
        EXPECT_EQ(descriptors.getBoolean(held, kAspectRatio, &boolean), 0);
        EXPECT_EQ(boolean, 0);
        EXPECT_EQ(descriptors.free(held), 0);
        ExpectSettings(values);
    }
}

TEST_F(RegistryTest, TheGateLogsEachOperationWithItsKeyAndResult) {
    RegisterSettings(Stored{});
    Descriptor got = nullptr;
    ASSERT_EQ(registry.getDescriptor(kSettingsKey, &got), 0);
    int32_t integer = 0;
    // An item that was not put, so the log also gets a natural failure. It must carry the error
    // code but not be marked as injected.
    EXPECT_EQ(descriptors.getInteger(got, FourCharCode("none"), &integer),
              stand_in::kDescriptorItemMissing);
    EXPECT_EQ(descriptors.free(got), 0);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"descriptor.make", ""},
        {"descriptor.putInteger", "frty"},
        {"descriptor.putInteger", "scop"},
        {"descriptor.putInteger", "asrt"},
        {"descriptor.putBoolean", "devt"},
        {"descriptor.putBoolean", "dpar"},
        {"registry.register", kSettingsKey},
        {"descriptor.free", ""},
        {"registry.get", kSettingsKey},
        {"descriptor.getInteger", "none"},
        {"descriptor.free", ""},
    };
    // The size is asserted first because the loop and the two checks after it use fixed positions.
    // RegisterSettings fills 0 to 7, the get is 8, and the read of the missing item is 9.
    const auto& log = stand_in::GateLog();
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].operation, expected[i].first);
        EXPECT_EQ(log[i].detail, expected[i].second);
        EXPECT_FALSE(log[i].injected);
    }
    EXPECT_EQ(log[9].result, stand_in::kDescriptorItemMissing);
    EXPECT_EQ(log[8].result, 0);
}

// ---- Through the host ----------------------------------------------------------------------

TEST(HostPreferences, TheHostReportsADamagedFileAndSavesAFreshOneWhenItEnds) {
    TempDir folder;
    const std::wstring file = folder.File(L"preferences.json");
    // Begins as a proper preferences file and stops where the version number should follow, so it
    // is refused for its syntax and not as some other program's file.
    const std::string damaged = "{\"format\": \"imagewerk-host-preferences\", \"version\":";
    WriteBytes(file, damaged);
    stand_in::HostOptions options;
    options.preferencesFile = file;
    options.showWindow = false;
    {
        // The inner block ends the host before the file is looked at, because the save happens
        // when the host is destroyed.
        stand_in::Host host(options);
        ASSERT_EQ(host.notices().size(), 1u);
        EXPECT_NE(host.notices().front().find("damaged"), std::string::npos);
        EXPECT_TRUE(host.DescribeRegistry().empty());
    }
    EXPECT_EQ(ReadBytes(file + L".damaged-1"), damaged);
    const std::optional<std::string> fresh = ReadBytes(file);
    // The file must exist again even though nothing was registered in this run. An empty registry
    // is saved too, as a valid file without entries.
    ASSERT_TRUE(fresh);
    std::vector<stand_in::preferences::Entry> entries;
    std::string reason;
    EXPECT_TRUE(stand_in::preferences::ReadPreferences(*fresh, entries, reason)) << reason;
    EXPECT_TRUE(entries.empty());
    // A second start reads the fresh file and has nothing to report. The copy kept aside does not
    // cause another notice.
    stand_in::Host again(options);
    EXPECT_TRUE(again.notices().empty());
}

}  // namespace
