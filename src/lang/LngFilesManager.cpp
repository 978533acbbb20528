/*
 * Keeps one parsed language document per file name under the base lock, reading a file on the
 * first request for its name, compared ignoring case, and returning the cached document after
 * that.
 */
#include "lang/LngFilesManager.h"

#include <QScopeGuard>

const LngDocument &TLngFilesManager::GetMemIniFile(const QString &fileName)
{
    Lock();
    const auto unlock = qScopeGuard([this] { Unlock(); });
    for (const auto &[name, document] : FFileList) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return *document;
    }
    // The reference points at the shared document, not into the list, so it stays valid while the
    // list grows, until Clear.
    FFileList.append({fileName, std::make_shared<LngDocument>(LngDocument::fromFile(fileName))});
    return *FFileList.constLast().second;
}

void TLngFilesManager::Clear()
{
    Lock();
    const auto unlock = qScopeGuard([this] { Unlock(); });
    FFileList.clear();
}

TLngFilesManager &LngFilesManager()
{
    static TLngFilesManager instance;
    return instance;
}
