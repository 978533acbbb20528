/*
 * Lays out an update source in a folder. publish compresses a file to its list path plus ".bz2"
 * and returns that file's list line. listText joins such lines into the list's sections, and
 * writeList compresses the list to "files.lst.bz2" at the root.
 */
#include "PublishedSource.h"

#include "Bzip2Compress.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

PublishedSource::PublishedSource(QString root) : m_root(std::move(root)) {}

QString PublishedSource::publish(const QString &listPath, const QByteArray &content) const
{
    const QByteArray packed = TestSupport::Bzip2Compress(content);
    publishRaw(listPath, packed);
    // The hash is of the content as unpacked, while the size is of the compressed bytes written.
    return listPath + u'|' + sha1(content) + u'|' + QString::number(packed.size());
}

void PublishedSource::publishRaw(const QString &listPath, const QByteArray &bytes) const
{
    QString relative = listPath;
    // List paths may use backslashes, so "Data\a.txt" lands at root/Data/a.txt.bz2, with its
    // folders created first.
    relative.replace(u'\\', u'/');
    const QString path = m_root + u'/' + relative + QStringLiteral(".bz2");
    QDir().mkpath(QFileInfo(path).path());
    TestSupport::writeAll(path, bytes);
}

void PublishedSource::writeList(const QByteArray &listText) const
{
    QDir().mkpath(m_root);
    TestSupport::writeAll(m_root + QStringLiteral("/files.lst.bz2"), TestSupport::Bzip2Compress(listText));
}

QByteArray PublishedSource::listText(int rev, const QStringList &critical, const QStringList &normal,
                                     int modHosts)
{
    // Sections use CRLF endings. An empty critical list still yields "[files_critical]" and
    // "[/files_critical]" with one empty line between them.
    QString text =
        QStringLiteral("[settings]\r\nRev|%1\r\nModHosts|%2\r\n[/settings]\r\n").arg(rev).arg(modHosts);
    text += QStringLiteral("[files_critical]\r\n") + critical.join(QStringLiteral("\r\n")) +
            QStringLiteral("\r\n[/files_critical]\r\n");
    text += QStringLiteral("[files_normal]\r\n") + normal.join(QStringLiteral("\r\n")) +
            QStringLiteral("\r\n[/files_normal]\r\n");
    return text.toUtf8();
}

QString PublishedSource::sha1(const QByteArray &content)
{
    // Forty uppercase hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex().toUpper());
}
