/*
 * Keeps two maps: registered descriptors by registry key, and live descriptors by the numeric
 * handle a module holds. Make and Get put items into the live map under a new handle, the put and
 * get operations work on that entry, and Register copies its items into the registry, so the two
 * maps never share items. Load replaces the registry from the preferences file and remembers what
 * it read. Save compares the persistent entries with that memory, so that only this store's own
 * changes are merged into the file. A path that Load had to leave alone is remembered too, and
 * Save refuses it.
 */
#include "host/registry/descriptor_store.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "common/utf8_text.h"
#include "host/registry/preferences_file.h"
#include "host/registry/preferences_format.h"
#include "host/registry/preferences_merge.h"
#include "host/registry/shared_preferences.h"

namespace stand_in {

using common::Utf8;

namespace {

using preferences::Item;
using preferences::ItemKind;
using Items = std::vector<Item>;

// Handles are numbers that are never reused, so that a freed or forged handle is refused
// instead of being taken for some other descriptor.
constexpr uintptr_t kFirstHandle = 0x0D000000;
// The first handle is a multiple of 16 and so is each later one: 0x0D000000, 0x0D000010,
// 0x0D000020 and so on.
constexpr uintptr_t kHandleStep = 16;

// A registry entry owns its items outright. The flag decides whether Persistent includes the entry
// and so whether a save considers it.
struct Registered {
    Items items;
    bool persistent = false;
};

// Reads at most one byte past the key limit. An overlong key therefore reaches the validity check
// still too long, instead of being cut to a length that might pass. A null key is refused before
// it is read.
bool ReadRegistryKey(const char* key, std::string& out) {
    if (!key) return false;
    out.assign(key, strnlen(key, preferences::kMaxRegistryKeyBytes + 1));
    return preferences::IsValidRegistryKey(out);
}

// The pointer leads into the vector, so it holds only until the vector is changed.
const Item* FindItem(const Items& items, uint32_t key) {
    for (const Item& item : items) {
        if (item.key == key) return &item;
    }
    return nullptr;
}

// Items appear in stored order. A comma goes in once the text is longer than its opening brace, so
// an empty descriptor gives "{}" and two items give "{frty: 1, devt: false}".
std::string DescribeItems(const Items& items) {
    std::string text = "{";
    for (const Item& item : items) {
        if (text.size() > 1) text += ", ";
        text += preferences::ItemKeyText(item.key) + ": ";
        if (item.kind == ItemKind::kBoolean) {
            text += item.value ? "true" : "false";
        } else {
            text += std::to_string(item.value);
        }
    }
    return text + "}";
}

}  // namespace

struct DescriptorStore::Impl {
    std::map<std::string, Registered> registry;
    // Keyed by the handle's number. A handle is only looked up here and never dereferenced, so an
    // arbitrary value from a module is simply not found.
    std::map<uintptr_t, Items> live;
    uintptr_t nextHandle = kFirstHandle;
    // The persistent descriptors as last read from or written to the file, so that a save
    // stores only what changed since.
    std::vector<preferences::Entry> read;
    // Set together with refusal, or both stay empty. Save tests this one and reports the other.
    std::wstring refusedPath;  // a file that was not read and must not be written over
    std::string refusal;       // why

    // Copies the entries out in key order, as the map iterates, so later changes to the registry
    // don't affect the result.
    std::vector<preferences::Entry> Persistent() const {
        std::vector<preferences::Entry> entries;
        for (const auto& [key, registered] : registry)
            if (registered.persistent) entries.push_back(preferences::Entry{key, registered.items});
        return entries;
    }

    // Null for an unknown or freed handle. The pointer leads into the live map and must not be
    // kept past the erasure of that entry.
    Items* Find(host_api::Descriptor descriptor) {
        const auto found = live.find(reinterpret_cast<uintptr_t>(descriptor));
        return found == live.end() ? nullptr : &found->second;
    }
    const Items* Find(host_api::Descriptor descriptor) const {
        const auto found = live.find(reinterpret_cast<uintptr_t>(descriptor));
        return found == live.end() ? nullptr : &found->second;
    }

    // Takes the items by value, so the live descriptor is independent of its source. The loop
    // matters only once the counter has wrapped around: it skips 0, which would read as a null
    // descriptor, and numbers still in use. The counter moves on before the insertion, so a failed
    // insertion merely leaves a gap.
    host_api::Descriptor HandOut(Items items) {
        while (nextHandle == 0 || live.count(nextHandle)) nextHandle += kHandleStep;
        const uintptr_t handle = nextHandle;
        nextHandle += kHandleStep;
        live.emplace(handle, std::move(items));
        return reinterpret_cast<host_api::Descriptor>(handle);
    }

    // Overwrites an item with the same key where it stands, kind included, so keys stay unique and
    // a boolean can become an integer. The item limit is tested only for a new key, so a full
    // descriptor still accepts changes to the items it has.
    int16_t Put(host_api::Descriptor descriptor, uint32_t key, ItemKind kind, int32_t value) {
        Items* items = Find(descriptor);
        if (!items) return kDescriptorBadArgument;
        for (Item& item : *items) {
            if (item.key == key) {
                item.kind = kind;
                item.value = value;
                return 0;
            }
        }
        if (items->size() >= preferences::kMaxItems) return kDescriptorOutOfMemory;
        items->push_back(Item{key, kind, value});
        return 0;
    }

    // Checks the handle first, then the key, then the kind, and the first that fails decides the
    // code. The output is written only on success.
    int16_t GetItem(host_api::Descriptor descriptor, uint32_t key, ItemKind kind,
                    int32_t& value) const {
        const Items* items = Find(descriptor);
        if (!items) return kDescriptorBadArgument;
        const Item* item = FindItem(*items, key);
        if (!item) return kDescriptorItemMissing;
        if (item->kind != kind) return kDescriptorWrongKind;
        value = item->value;
        return 0;
    }
};

DescriptorStore::DescriptorStore() : impl_(std::make_unique<Impl>()) {}
DescriptorStore::~DescriptorStore() = default;

// Stores a copy, so putting items into the descriptor or freeing it afterwards leaves the
// registered version as it was.
int16_t DescriptorStore::Register(const char* key, host_api::Descriptor descriptor,
                                  bool persistent) {
    std::string name;
    if (!ReadRegistryKey(key, name)) return kDescriptorBadArgument;
    const Items* items = impl_->Find(descriptor);
    if (!items) return kDescriptorBadArgument;
    // The limit applies only to a key not yet registered; replacing a known one is possible even
    // when the registry is full.
    const bool known = impl_->registry.count(name) != 0;
    if (!known && impl_->registry.size() >= preferences::kMaxDescriptors) {
        return kDescriptorOutOfMemory;
    }
    // Replaces the items and the flag together. Registering a persistent key again as not
    // persistent takes it out of what Persistent returns.
    impl_->registry[name] = Registered{*items, persistent};
    return 0;
}

// Descriptors already handed out for the key stay live, since they hold their own copies.
int16_t DescriptorStore::Erase(const char* key) {
    std::string name;
    if (!ReadRegistryKey(key, name)) return kDescriptorBadArgument;
    return impl_->registry.erase(name) ? 0 : kDescriptorItemMissing;
}

// Each successful call that finds the key hands out a new handle, which the caller has to free.
// The output is cleared before the key is checked, so a bad key leaves null there. An absent key
// also gives null but returns 0, so callers must test the descriptor as well as the code.
int16_t DescriptorStore::Get(const char* key, host_api::Descriptor* descriptor) {
    if (!descriptor) return kDescriptorBadArgument;
    *descriptor = nullptr;
    std::string name;
    if (!ReadRegistryKey(key, name)) return kDescriptorBadArgument;
    const auto found = impl_->registry.find(name);
    if (found == impl_->registry.end()) return 0;  // nothing stored: no descriptor, no failure
    *descriptor = impl_->HandOut(found->second.items);
    return 0;
}

int16_t DescriptorStore::Make(host_api::Descriptor* descriptor) {
    if (!descriptor) return kDescriptorBadArgument;
    *descriptor = impl_->HandOut({});
    return 0;
}

// Erasing the entry is what makes a second Free of the same handle fail with
// kDescriptorBadArgument.
int16_t DescriptorStore::Free(host_api::Descriptor descriptor) {
    return impl_->live.erase(reinterpret_cast<uintptr_t>(descriptor)) ? 0 : kDescriptorBadArgument;
}

int16_t DescriptorStore::PutInteger(host_api::Descriptor descriptor, uint32_t key, int32_t value) {
    return impl_->Put(descriptor, key, ItemKind::kInteger, value);
}

// Any nonzero byte is stored as 1, so 255 reads back as 1.
int16_t DescriptorStore::PutBoolean(host_api::Descriptor descriptor, uint32_t key, uint8_t value) {
    return impl_->Put(descriptor, key, ItemKind::kBoolean, value ? 1 : 0);
}

int16_t DescriptorStore::GetInteger(host_api::Descriptor descriptor, uint32_t key,
                                    int32_t* value) const {
    if (!value) return kDescriptorBadArgument;
    return impl_->GetItem(descriptor, key, ItemKind::kInteger, *value);
}

int16_t DescriptorStore::GetBoolean(host_api::Descriptor descriptor, uint32_t key,
                                    uint8_t* value) const {
    if (!value) return kDescriptorBadArgument;
    // Items hold 32 bits and the caller's output is one byte, so the value passes through a local
    // and is narrowed only after success.
    int32_t stored = 0;
    const int16_t code = impl_->GetItem(descriptor, key, ItemKind::kBoolean, stored);
    if (code == 0) *value = uint8_t(stored);
    return code;
}

// Clears the registry, the comparison base and any earlier refusal first, so nothing from a
// previous file survives. Live descriptors are left alone.
bool DescriptorStore::Load(const std::wstring& path, std::string& report) {
    report.clear();
    impl_->registry.clear();
    impl_->read.clear();
    impl_->refusedPath.clear();
    impl_->refusal.clear();
    // Held while a damaged file is kept aside, so that no other host's new file is moved.
    const preferences::PreferencesLock lock(path);
    preferences::FileReading reading;
    // A busy lock is turned into a reading state, so it goes through the same reporting and
    // refusal below as a file that could not be read.
    if (lock.state() == preferences::PreferencesLock::State::kBusy) {
        reading.state = preferences::FileState::kBusy;
        reading.problem = preferences::LockProblem(lock);
    } else {
        reading = preferences::ReadPreferencesFile(path);
    }
    if (reading.state == preferences::FileState::kAbsent) return true;
    if (reading.state == preferences::FileState::kRead) {
        for (const preferences::Entry& entry : reading.entries)
            impl_->registry[entry.key] = Registered{entry.items, true};
        // Moved only after the loop has copied the items into the registry. From here on it is the
        // base that Save compares against.
        impl_->read = std::move(reading.entries);
        return true;
    }
    report = "The preferences file " + Utf8(path) + " " + reading.problem + ". ";
    std::wstring asidePath;
    std::string asideError;
    // Only a damaged file is moved aside; in the other failing states the file stays in place and
    // its path is refused.
    if (reading.state != preferences::FileState::kDamaged) {
        impl_->refusal = "the preferences file " + Utf8(path) + " " + reading.problem +
                         " when the host started, so it is not written over";
        report += "The host starts with an empty registry and will not write the file.";
    } else if (preferences::KeepAside(path, asidePath, asideError)) {
        report += "It was kept as " + Utf8(asidePath) + "; the host starts with an empty registry.";
    } else {
        impl_->refusal = "the damaged preferences file " + Utf8(path) +
                         " could not be kept aside, so it is not written over";
        report += "It could not be kept aside (" + asideError +
                  "), so the host will not write over it; the host starts with an empty "
                  "registry.";
    }
    // After a successful move aside the refusal is still empty, so Save may write a new file at
    // this path.
    if (!impl_->refusal.empty()) impl_->refusedPath = path;
    return false;
}

bool DescriptorStore::Save(const std::wstring& path, std::string& error) {
    // Compared without regard to case, as Windows file names usually are, so another
    // capitalisation of the refused path is caught too.
    if (!impl_->refusedPath.empty() && _wcsicmp(impl_->refusedPath.c_str(), path.c_str()) == 0) {
        error = impl_->refusal;
        return false;
    }
    // Taken once, so that what is merged into the file and what becomes the next comparison base
    // are the same entries.
    std::vector<preferences::Entry> current = impl_->Persistent();
    const bool saved = preferences::ChangePreferencesFile(
        path,
        [&](std::vector<preferences::Entry>& entries, std::string& why) {
            entries = preferences::ApplyChanges(impl_->read, current, std::move(entries));
            // Register keeps this store's registry within the limit, but the merged list also
            // holds what other hosts added and can exceed it. Returning false gives up the save
            // with the reason.
            if (entries.size() <= preferences::kMaxDescriptors) return true;
            why = "with the descriptors other hosts stored meanwhile, the preferences file " +
                  Utf8(path) + " would hold more than " +
                  std::to_string(preferences::kMaxDescriptors);
            return false;
        },
        error);
    // On failure the old base stays, so the next Save works out the same changes again along with
    // any newer ones.
    if (saved) impl_->read = std::move(current);
    return saved;
}

int DescriptorStore::liveDescriptors() const { return int(impl_->live.size()); }

std::map<std::string, std::string> DescriptorStore::Describe() const {
    std::map<std::string, std::string> described;
    for (const auto& [key, registered] : impl_->registry) {
        described[key] =
            DescribeItems(registered.items) + (registered.persistent ? " persistent" : "");
    }
    return described;
}

// The handle counter is deliberately not set back: restarting it would give new descriptors the
// numbers of forgotten ones, and a stale handle would then be accepted.
void DescriptorStore::Reset() {
    impl_->registry.clear();
    impl_->live.clear();
    impl_->refusedPath.clear();
    impl_->refusal.clear();
}

}  // namespace stand_in
