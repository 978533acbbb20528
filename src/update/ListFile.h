#pragma once
// Reader of an update list ("files.lst"): sections of "|"-separated lines, looked up by name.
// Every lookup reads the file anew from its start; a section without its closing line runs to the end.

#include <QFile>
#include <QString>
#include <QStringList>
#include <stdexcept>

class TListFile
{
public:
    // Raised by a lookup when the list cannot be opened or read.
    class ReadError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit TListFile(const QString &FName);

    // The non-empty trimmed lines of the first section named SName, in file order; the single
    // line "FAIL" when the section is absent or holds no such line.
    QStringList GetFSection(const QString &SName) const;

    // The last field of the first line of the first section SName whose first field is Key;
    // the empty text when there is none.
    QString GetKeyValue(const QString &SName, const QString &Key) const;

private:
    QStringList ReadLines() const;

    mutable QFile LFile;
};
