/*
 * Stores message entries as owned items in a vector whose slots past the count stay empty. Lookups
 * scan indexes 0 to count-1 in order and compare the cached hash before the key, so an entry whose
 * hash differs costs one integer compare. Add overwrites the value of an existing key and keeps
 * its index, or appends after growing capacity when the list is full.
 */
#include "lang/FastMessageList.h"

#include <stdexcept>

// Example for "A": h = 65, then 65 - ((65 << 13) | 0) = 65 - 532480 wraps in 64 bits, and its low
// 32 bits are 4294434881.
uint32_t KeyHash(const QString &key)
{
    uint64_t h = 0;
    for (const QChar c : key) {
        h += c.unicode();
        h -= (h << 13) | (h >> 19);
    }
    return static_cast<uint32_t>(h);
}

// Returns -1 when no entry matches; an equal hash with a different key keeps the scan going.
int TFastMessageList::IndexOfKey(const QString &key) const
{
    const uint32_t hash = KeyHash(key);
    for (int i = 0; i < FCount; ++i) {
        const TTextMessageItem &item = *FList[static_cast<size_t>(i)];
        if (item.tmiHash == hash && item.tmiKey == key)
            return i;
    }
    return -1;
}

int TFastMessageList::Add(const QString &key, const QString &value)
{
    const int index = IndexOfKey(key);
    if (index >= 0) {
        FList[static_cast<size_t>(index)]->tmiValue = value;
        return index;
    }
    // Full at count == capacity; the slots added by SetCapacity start null and are filled here one
    // by one.
    if (FCount == FCapacity)
        Grow();
    FList[static_cast<size_t>(FCount)] = std::make_unique<TTextMessageItem>(key, value, KeyHash(key));
    return FCount++;
}

QString TFastMessageList::GetValueByKey(const QString &key) const
{
    const int index = IndexOfKey(key);
    return index < 0 ? QString() : FList[static_cast<size_t>(index)]->tmiValue;
}

QString TFastMessageList::GetValueByIndex(int index) const
{
    if (index < 0 || index >= FCount)
        throw std::out_of_range("Wrong index");
    return FList[static_cast<size_t>(index)]->tmiValue;
}

QString TFastMessageList::GetKeyByIndex(int index) const
{
    if (index < 0 || index >= FCount)
        throw std::out_of_range("Wrong index");
    return FList[static_cast<size_t>(index)]->tmiKey;
}

void TFastMessageList::Clear()
{
    // Swapping with an empty vector frees the storage too, not only the entries.
    std::vector<std::unique_ptr<TTextMessageItem>>().swap(FList);
    FCount = 0;
    FCapacity = 0;
}

void TFastMessageList::Grow()
{
    // Steps 0 → 50, then adds a third with integer division: 50 → 66 → 88 → 117.
    SetCapacity(FCapacity < 50 ? 50 : FCapacity + FCapacity / 3);
}

void TFastMessageList::SetCapacity(int newCapacity)
{
    // Capacity below the count is refused, so no live entry is ever cut off; shrinking down to the
    // count is allowed.
    if (newCapacity < FCount)
        throw std::invalid_argument("Wrong capacity");
    FList.resize(static_cast<size_t>(newCapacity));
    FCapacity = newCapacity;
}
