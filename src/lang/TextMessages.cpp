#include "lang/TextMessages.h"

#include "lang/LngFilesManager.h"
#include "util/TrimBlanks.h"

#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

namespace {

QString MessageKey(const QString &msgName)
{
    return TrimBlanks(msgName).toUpper();
}

// A value in double quotes loses them, a doubled quote inside stands for one and anything after
// the closing quote is dropped; a value that is not properly quoted stays as written.
QString UnquotedValue(const QString &value)
{
    if (!value.startsWith(u'"'))
        return value;
    QString text;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value.at(i) != u'"') {
            text += value.at(i);
        } else if (i + 1 < value.size() && value.at(i + 1) == u'"') {
            text += u'"';
            ++i;
        } else {
            return text.isEmpty() && !value.endsWith(u'"') ? value : text;
        }
    }
    return value;
}

} // namespace

void TTextMessages::SetSMsg(const QString &msgName, const QString &value)
{
    const QString key = MessageKey(msgName);
    if (key.isEmpty())
        return;
    QString text = value;
    text.replace(u"\\n"_s, u"\r\n"_s, Qt::CaseInsensitive);

    Lock();
    const auto unlock = qScopeGuard([this] { Unlock(); });
    FMessageList.Add(key, text);
}

std::optional<QString> TTextMessages::GetPMsg(const QString &msgName)
{
    const QString key = MessageKey(msgName);
    Lock();
    const auto unlock = qScopeGuard([this] { Unlock(); });
    const int index = FMessageList.IndexOfKey(key);
    if (index < 0)
        return std::nullopt;
    // Copied while locked: a concurrent SetSMsg may replace the stored text right after.
    return FMessageList.GetValueByIndex(index);
}

QString TTextMessages::GetSMsg(const QString &msgName)
{
    return GetPMsg(msgName).value_or(QString());
}

void TTextMessages::LoadFromStrings(const QStringList &lines)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = TrimBlanks(line.left(eq));
        if (name.isEmpty())
            continue;
        SetSMsg(name, UnquotedValue(line.mid(eq + 1)));
    }
}

void TTextMessages::LoadFromFile(const QString &fileName, const QString &section)
{
    // Held across the whole load so that the update worker never reads a half-loaded language.
    // The manager's lock is taken inside, always after this one.
    Lock();
    const auto unlock = qScopeGuard([this] { Unlock(); });
    LoadFromStrings(LngFilesManager().GetMemIniFile(fileName).sectionLines(section));
}

void TTextMessages::Clear()
{
    Lock();
    const auto unlock = qScopeGuard([this] { Unlock(); });
    FMessageList.Clear();
}

TTextMessages &TextMessages()
{
    static TTextMessages instance;
    return instance;
}
