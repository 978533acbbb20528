#pragma once
// The message table's store: entries with a cached hash, scanned in index order.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// h += c; h -= (h << 13) | (h >> 19) over 64 bits, per UTF-16 unit; the low 32 bits.
uint32_t KeyHash(const QString &key);

struct TTextMessageItem
{
    QString tmiKey;
    QString tmiValue;
    uint32_t tmiHash = 0;
};
using PTextMessageItem = TTextMessageItem *;

class TFastMessageList
{
public:
    int IndexOfKey(const QString &key) const;
    int Add(const QString &key, const QString &value);
    QString GetValueByKey(const QString &key) const;
    QString GetValueByIndex(int index) const; // throws std::out_of_range("Wrong index")
    QString GetKeyByIndex(int index) const;   // throws std::out_of_range("Wrong index")
    void Clear();
    void Grow();
    void SetCapacity(int newCapacity); // throws std::invalid_argument("Wrong capacity")

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }

private:
    std::vector<std::unique_ptr<TTextMessageItem>> FList; // size is always FCapacity
    int FCount = 0;
    int FCapacity = 0;
};
