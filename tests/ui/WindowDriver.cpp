/*
 * Test helpers that act on a check list as a player would and read its entries and ticks back.
 * They also write accounts into a settings file through Accounts::Save with this machine's id, and
 * read section "Accounts" back from the raw file text. The list helpers and the file helpers share
 * nothing but the settings path the caller passes.
 */
#include "WindowDriver.h"

#include "TestSupport.h"
#include "settings/IniFile.h"
#include "util/MachineId.h"

#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace WindowDriver {

void clickTick(QListWidget *list, int row)
{
    // Builds the style option of a checkable item so that subElementRect returns the tick box
    // inside the row, not the whole row.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(list->item(row));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect indicator =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, indicator.center());
}

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

QList<bool> ticks(const QListWidget *list)
{
    QList<bool> ticked;
    for (int i = 0; i < list->count(); ++i)
        ticked.append(list->item(i)->checkState() == Qt::Checked);
    return ticked;
}

void storeAccounts(const QString &settingsPath, const QList<StoredAccount> &accounts)
{
    IniFile settings(settingsPath);
    if (!Accounts::Save(settings, accounts, MachineId()))
        qFatal("cannot store accounts");
}

QList<std::pair<QString, QString>> storedLines(const QString &settingsPath)
{
    // Split on "\r\n" to match the CRLF settings text the tests write; a file with bare "\n" ends
    // would come back as one line.
    const QStringList lines =
        QString::fromUtf8(TestSupport::readAll(settingsPath)).split(QStringLiteral("\r\n"));
    QList<std::pair<QString, QString>> stored;
    bool inAccounts = false;
    for (const QString &line : lines) {
        // Every section header resets the flag; only the exact "[Accounts]" line turns it on.
        if (line.startsWith(u'[')) {
            inAccounts = line == QLatin1String("[Accounts]");
            continue;
        }
        // The last "=" splits the line, so a key ending in "=" keeps it: "QUJD===1" gives key
        // "QUJD==" and tick "1". A line with no "=", or one that starts with "=", is skipped.
        const qsizetype tick = line.lastIndexOf(u'=');
        if (inAccounts && tick > 0)
            stored.append({line.left(tick), line.mid(tick + 1)});
    }
    return stored;
}

} // namespace WindowDriver
