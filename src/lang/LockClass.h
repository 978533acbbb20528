#pragma once
// Base of the lockable tables: a re-entrant lock that the owning thread may take again.

#include <QRecursiveMutex>

class TLockClass
{
public:
    TLockClass() = default;
    virtual ~TLockClass() = default;
    TLockClass(const TLockClass &) = delete;
    TLockClass &operator=(const TLockClass &) = delete;

    void Lock() { FCriticalSection.lock(); }
    void Unlock() { FCriticalSection.unlock(); }

private:
    QRecursiveMutex FCriticalSection;
};
