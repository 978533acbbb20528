#pragma once
// A settings-style text file with the rules of the Windows profile-file functions: case-blind
// sections and keys, values trimmed and unquoted, edits in place, CR LF lines, atomic rewrites.

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Decimal, or "0x" with hexadecimal digits; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    QStringList readSectionKeys(const QString &section) const;
    bool sectionExists(const QString &section) const;

    // Each write rewrites the whole file through a temporary file; false and lastError() on failure.
    [[nodiscard]] bool writeString(const QString &section, const QString &key, const QString &value);
    [[nodiscard]] bool writeInteger(const QString &section, const QString &key, int value);
    [[nodiscard]] bool writeBool(const QString &section, const QString &key, bool value);
    [[nodiscard]] bool eraseSection(const QString &section);
    // Erases the section and writes it anew at the end of the file in one rewrite, as erasing and
    // then writing key by key would (a repeated key keeps its first place and its last value).
    [[nodiscard]] bool rewriteSection(const QString &section,
                                      const QList<std::pair<QString, QString>> &entries);

    // "Unable to write to <path>" after a refused write.
    const QString &lastError() const { return m_lastError; }

    static QString writeErrorText(const QString &path);

private:
    QStringList readLines(bool *readable = nullptr) const;
    bool readForWrite(QStringList *lines);
    bool writeLines(const QStringList &lines);
    static void setEntry(QStringList *lines, qsizetype header, qsizetype end, const QString &key,
                         const QString &value);
    static void removeSections(QStringList *lines, const QString &section);

    QString m_path;
    QString m_lastError;
};
