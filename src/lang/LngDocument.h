#pragma once
// A language file read into sections of trimmed lines (byte-order marks, code page, ";" comments).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class LngDocument
{
public:
    static LngDocument fromBytes(const QByteArray &bytes);
    static LngDocument fromFile(const QString &path); // a missing file gives an empty document

    // Lines of the first section of that name (case-insensitive); empty when absent.
    QStringList sectionLines(const QString &section) const;
    bool hasSection(const QString &section) const;
    QStringList sectionNames() const;

private:
    struct Section
    {
        QString name;
        QStringList lines;
    };
    QList<Section> m_sections;
};
