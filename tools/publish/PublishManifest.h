#pragma once
// What the last publish into an output folder wrote, so that unchanged files keep their ".bz2".

#include <QMap>
#include <QString>

struct PublishManifest
{
    struct Entry
    {
        qint64 size = -1;      // of the client file when it was compressed
        qint64 modifiedMs = 0; // its modification time, ms since the epoch
        QString sha1;          // its digest, upper case
        qint64 bz2Size = -1;   // of the ".bz2" written for it
    };

    static const QString FileName; // kept in the output folder

    // A missing or unreadable manifest reads as empty: every file is compressed anew.
    static PublishManifest load(const QString &outDir);
    // The error text, or empty when it was written.
    QString save(const QString &outDir) const;

    // By output path without ".bz2", "/" between folders.
    QMap<QString, Entry> entries;
};
