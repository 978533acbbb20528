/*
 * Reads and writes a JSON record in the output folder that maps each published path to its size,
 * modification time in milliseconds, SHA-1 text and compressed size. load returns an empty
 * manifest when the file is missing or unreadable. save replaces the whole file from the entries
 * held in memory.
 */
#include "PublishManifest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

const QString PublishManifest::FileName = QStringLiteral(".kestrel-publish.json");

PublishManifest PublishManifest::load(const QString &outDir)
{
    PublishManifest manifest;
    QFile file(QDir(outDir).filePath(FileName));
    if (!file.open(QIODevice::ReadOnly))
        return manifest;
    // Text that is not a JSON object yields no files, so a damaged record simply starts empty.
    const QJsonObject files = QJsonDocument::fromJson(file.readAll()).object().value(u"files").toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject object = it.value().toObject();
        Entry entry{object.value(u"size").toInteger(-1), object.value(u"modified").toInteger(),
                    object.value(u"sha1").toString(), object.value(u"bz2Size").toInteger(-1)};
        // Entries missing a size or compressed size (read as -1), or whose SHA-1 is not 40
        // characters, are dropped.
        if (entry.size >= 0 && entry.bz2Size >= 0 && entry.sha1.size() == 40)
            manifest.entries.insert(it.key(), entry);
    }
    return manifest;
}

QString PublishManifest::save(const QString &outDir) const
{
    QJsonObject files;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        files.insert(it.key(), QJsonObject{{u"size"_qs, it->size},
                                           {u"modified"_qs, it->modifiedMs},
                                           {u"sha1"_qs, it->sha1},
                                           {u"bz2Size"_qs, it->bz2Size}});
    }
    // QSaveFile writes to the side and replaces the old record only on commit, so a failed write
    // leaves it as it was.
    QSaveFile file(QDir(outDir).filePath(FileName));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{u"format"_qs, 1}, {u"files"_qs, files}}).toJson()) < 0 ||
        !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    return {};
}
