#pragma once
// The process-wide message table: every player-visible text is looked up here by its key.
// Keys are trimmed and upper-cased; the update worker reads it while the window may load a language.

#include "lang/FastMessageList.h"
#include "lang/LockClass.h"

#include <QStringList>
#include <optional>

class TTextMessages : public TLockClass
{
public:
    void SetSMsg(const QString &msgName, const QString &value);
    std::optional<QString> GetPMsg(const QString &msgName);
    QString GetSMsg(const QString &msgName);
    void LoadFromStrings(const QStringList &lines);
    void LoadFromFile(const QString &fileName, const QString &section);
    void Clear();
    int Count() const { return FMessageList.Count(); }

private:
    TFastMessageList FMessageList;
};

// The one table of the process.
TTextMessages &TextMessages();

// Shorthand for the lookups that every window and the worker make.
inline QString Msg(const QString &key)
{
    return TextMessages().GetSMsg(key);
}
