/*
 * Merges one host's changes into the file as it stands now, so that hosts sharing the file keep
 * each other's settings. What the host read is compared with what it holds at present, and only
 * the differences are carried over, first by descriptor and then by item. Where both sides changed
 * the same item, this host's value wins.
 */
#include "host/registry/preferences_merge.h"

#include <algorithm>
#include <string>

namespace stand_in::preferences {
namespace {

// The pointer leads into the vector and holds only while that is not changed; null means the key
// is absent.
const Entry* FindEntry(const std::vector<Entry>& entries, const std::string& key) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.key == key; });
    return found == entries.end() ? nullptr : &*found;
}

const Item* FindItem(const std::vector<Item>& items, uint32_t key) {
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.key == key; });
    return found == items.end() ? nullptr : &*found;
}

// The items of one descriptor that the host read and still has, with its changes applied to
// the file's items.
std::vector<Item> ApplyItemChanges(const std::vector<Item>& read, const std::vector<Item>& current,
                                   std::vector<Item> file) {
    for (const Item& item : current) {
        const Item* before = FindItem(read, item.key);
        // Unchanged by this host, so the file's state stands. With 0 read, 0 held and 5 in the
        // file, the 5 stays; with 1 held, the file gets 1.
        if (before && *before == item) continue;
        // A changed item keeps its place in the file's order, and a new one goes to the end.
        const auto there = std::find_if(file.begin(), file.end(),
                                        [&](const Item& held) { return held.key == item.key; });
        if (there == file.end())
            file.push_back(item);
        else
            *there = item;
    }
    // An item the host read but no longer has was removed by it, and goes even if another host has
    // changed it since. Items in the file that this host never saw are left alone.
    for (const Item& item : read)
        if (!FindItem(current, item.key))
            file.erase(std::remove_if(file.begin(), file.end(),
                                      [&](const Item& held) { return held.key == item.key; }),
                       file.end());
    return file;
}

}  // namespace

std::vector<Entry> ApplyChanges(const std::vector<Entry>& read, const std::vector<Entry>& current,
                                std::vector<Entry> file) {
    for (const Entry& entry : current) {
        const Entry* before = FindEntry(read, entry.key);
        // The order of items counts in this comparison, but where the file still has the
        // descriptor, a mere change of order alters nothing in it.
        if (before && *before == entry) continue;
        const auto there = std::find_if(file.begin(), file.end(),
                                        [&](const Entry& held) { return held.key == entry.key; });
        // A descriptor new to this host, or one the file no longer has, is stored whole: a
        // part of it would not be what the module registered.
        if (there == file.end())
            file.push_back(entry);
        else if (!before)
            *there = entry;
        else
            there->items = ApplyItemChanges(before->items, entry.items, std::move(there->items));
    }
    // Removal works the same way for whole descriptors. One that is already gone from the file is
    // simply not found.
    for (const Entry& entry : read)
        if (!FindEntry(current, entry.key))
            file.erase(std::remove_if(file.begin(), file.end(),
                                      [&](const Entry& held) { return held.key == entry.key; }),
                       file.end());
    return file;
}

}  // namespace stand_in::preferences
