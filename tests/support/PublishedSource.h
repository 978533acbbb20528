#pragma once
// An update source laid out on disk the way a web server publishes it: each file's ".bz2" under
// its path with slashes, and the list as "files.lst.bz2".

#include <QByteArray>
#include <QString>
#include <QStringList>

class PublishedSource
{
public:
    // root: the folder that the HTTP server serves under the source's base URL.
    explicit PublishedSource(QString root);

    // Compresses content to where listPath is fetched from; returns its list line "path|SHA1|size".
    QString publish(const QString &listPath, const QByteArray &content) const;
    // Puts bytes as they are where listPath is fetched from.
    void publishRaw(const QString &listPath, const QByteArray &bytes) const;
    // Compresses listText to "files.lst.bz2".
    void writeList(const QByteArray &listText) const;

    static QByteArray listText(int rev, const QStringList &critical, const QStringList &normal,
                               int modHosts = 0);
    static QString sha1(const QByteArray &content);

private:
    QString m_root;
};
