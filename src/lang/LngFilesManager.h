#pragma once
// Cache of language files: each file is read once per run and kept by its name.

#include "lang/LngDocument.h"
#include "lang/LockClass.h"

#include <QList>
#include <QString>
#include <memory>
#include <utility>

class TLngFilesManager : public TLockClass
{
public:
    ~TLngFilesManager() override { Clear(); }
    // The cached document for that name (case-insensitive), read now when not cached yet.
    const LngDocument &GetMemIniFile(const QString &fileName);
    void Clear();

private:
    QList<std::pair<QString, std::shared_ptr<LngDocument>>> FFileList;
};

TLngFilesManager &LngFilesManager();
