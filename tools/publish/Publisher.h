#pragma once
// Publishes a client folder as an update source: every file's ".bz2" and the update list
// "files.lst.bz2", reusing what the last publish into the same output folder already wrote.

#include "PublishManifest.h"

#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct PublishOptions
{
    QString clientDir;
    QString outDir;
    int revision = 0;
    QStringList criticalPatterns; // wildcards over "/" paths, letter case ignored
    QString hostsFile;            // empty: the list leaves the players' hosts files alone
    QString selfFile;             // empty: the list carries no launcher build
};

class Publisher
{
public:
    explicit Publisher(PublishOptions options);

    // Writes the source layout into the output folder; false when errors() says why. The list
    // is written only when every file was published.
    bool run();

    const QStringList &errors() const { return m_errors; }
    const QStringList &warnings() const { return m_warnings; }
    int fileCount() const { return m_fileCount; }
    int compressedCount() const { return m_compressedCount; }
    int reusedCount() const { return m_reusedCount; }
    int removedCount() const { return m_removedCount; }

private:
    struct Item
    {
        QString source;  // the file as it is now
        QString outPath; // under the output folder, "/" between folders, without ".bz2"
        bool self = false;
        qint64 size = 0;
        qint64 modifiedMs = 0;
        QString sha1;
        qint64 bz2Size = -1;
        bool reused = false;
        QString error;
    };

    static Item itemFor(const QFileInfo &info, const QString &outPath, bool self);
    QList<Item> collectItems(const QString &clientPath);
    QStringList hostLines();
    QList<QRegularExpression> criticalMatchers();
    void markReusable(QList<Item> &items, const PublishManifest &previous) const;
    void publishItem(Item &item) const;
    void removeUnlisted(const QList<Item> &items, PublishManifest &manifest);
    QByteArray listText(const QList<Item> &items, const QStringList &hosts,
                        const QList<QRegularExpression> &critical);
    QString writeList(const QByteArray &text) const;
    QString outFile(const QString &outPath) const;

    PublishOptions m_options;
    QStringList m_errors;
    QStringList m_warnings;
    int m_fileCount = 0;
    int m_compressedCount = 0;
    int m_reusedCount = 0;
    int m_removedCount = 0;
};
