// The account list in the main window: adding with its input boxes, ticks, deleting, what the
// settings file keeps across a restart; and the chat button's login and password.

#include "LauncherFolder.h"
#include "TestSupport.h"
#include "WindowDriver.h"
#include "lang/TextMessages.h"
#include "settings/IniFile.h"
#include "ui/AccountsPanel.h"
#include "ui/MessageBoxes.h"
#include "ui/TFUpdater.h"
#include "util/MachineId.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace WindowDriver;
using Answers = QList<std::optional<QString>>;

// Outside the unnamed namespace, where the list comparison finds it.
static bool operator==(const TAccounts &a, const TAccounts &b)
{
    // Only login and password count, so QList<TAccounts> comparisons in the tests use this.
    return a.account == b.account && a.password == b.password;
}

namespace {

const QString NoHost = QStringLiteral("http://127.0.0.1:1");
// Each settings text uses "\r\n" line ends, which storedLines splits on.
const QByteArray PlainSettings = "[main]\r\nInstalled=1\r\nAtRevision=0\r\nCreateBackup=0\r\nHelpHint=0\r\n";
// The two switch variants differ only in the AutoLoginSlider value, which the chat tests read as
// autologin on or off.
const QByteArray AutoLoginOn = PlainSettings + "[Autologin]\r\nAutoLoginSlider=ssOn\r\n";
const QByteArray AutoLoginOff = PlainSettings + "[Autologin]\r\nAutoLoginSlider=ssOff\r\n";

// The panel's in-memory list, compared against what the settings file holds.
const TAccountsList &accountsList(const TFUpdater &window)
{
    return window.findChild<AccountsPanel *>()->AccountsList();
}

QListWidget *checkList(const TFUpdater &window)
{
    return control<QListWidget>(window, "CheckListBox1");
}

// Fires a popup menu action by its object name, a second path next to the buttons.
void triggerMenuItem(const TFUpdater &window, const char *name)
{
    control<QMenu>(window, "PopupMenu2")->findChild<QAction *>(QString::fromLatin1(name))->trigger();
}

// The tick digits of section "Accounts" in file order, for example {"0", "1", "0"}.
QStringList storedTicks(const QString &settingsPath)
{
    QStringList values;
    for (const auto &[key, tick] : storedLines(settingsPath))
        values.append(tick);
    return values;
}

} // namespace

class AccountListTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addedAccountsSurviveRestart();
    void singleChoice();
    void deleteRemovesLastTicked();
    void addAccountAsksAgain_data();
    void addAccountAsksAgain();
    void refusedWriteKeepsTheList();
    void chatWithAutoLogin();
    void chatWithInputBoxes();

private:
    // Texts of the message boxes shown, in order.
    QStringList m_boxes;
    // Answers the input boxes take from the front; std::nullopt stands for a cancelled box.
    Answers m_answers;
    // Each input box asked, with its caption, prompt, prefill and masking.
    QList<MessageBoxes::TextQuestion> m_questions;
};

void AccountListTest::init()
{
    m_boxes.clear();
    m_answers.clear();
    m_questions.clear();
    // Installed before every test, so no real dialog blocks the run.
    MessageBoxes::setTestRecorder(&m_boxes);
    MessageBoxes::setTestAnswers(&m_answers, &m_questions);
}

void AccountListTest::cleanup()
{
    MessageBoxes::setTestRecorder(nullptr);
    MessageBoxes::setTestAnswers(nullptr, nullptr);
    // A test fails if it queued more answers than boxes were asked.
    QVERIFY(m_answers.isEmpty());
}

void AccountListTest::addedAccountsSurviveRestart()
{
    // The file starts with one key that does not open with this machine's id; it must show no
    // entry and be dropped at the first save.
    LauncherFolder folder(PlainSettings + "[Accounts]\r\nnot-sealed=1\r\n", NoHost);
    // Plain texts of 12, 13 and 14 characters: sealed keys ending in none, one and two "=".
    const TAccountsList added{{QStringLiteral("bob"), QStringLiteral("pa ss 2")},
                              {QStringLiteral("carol"), QStringLiteral("Кот123")},
                              {QStringLiteral("alice"), QStringLiteral("secret1")}};
    {
        TFUpdater window(folder.settingsPath());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(checkList(window)->count(), 0);
        // Login then password for each account, six answers in all, used by three add actions: the
        // button, the menu item and the button again.
        for (const TAccounts &account : added)
            m_answers << account.account << account.password;
        QTest::mouseClick(control(window, "AcAdd"), Qt::LeftButton);
        triggerMenuItem(window, "MenuItem1");
        QTest::mouseClick(control(window, "AcAdd"), Qt::LeftButton);
        QCOMPARE(m_questions.size(), 6);
        // Row 1 is carol; the window is destroyed at the closing brace, before the file is read.
        clickTick(checkList(window), 1);
        QCOMPARE(ticks(checkList(window)), (QList<bool>{false, true, false}));
    }
    QVERIFY(m_boxes.isEmpty());

    // The key that opened to nothing went with the first save; no login or password in clear.
    const QString text = QString::fromUtf8(TestSupport::readAll(folder.settingsPath()));
    for (const TAccounts &account : added) {
        QVERIFY2(!text.contains(account.account), qPrintable(account.account));
        QVERIFY2(!text.contains(account.password), qPrintable(account.password));
    }
    QVERIFY(!text.contains(QStringLiteral("not-sealed")));
    const auto lines = storedLines(folder.settingsPath());
    QCOMPARE(lines.size(), 3);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Counts the "=" in each key as its length minus its length with them removed; key i must
        // hold exactly i of them.
        QCOMPARE(lines.at(i).first.size() - QString(lines.at(i).first).remove(u'=').size(), i);
        // Opening each key with this machine's id gives back the accounts in the order they were
        // added.
        const std::optional<TAccounts> opened = Accounts::OpenKey(lines.at(i).first, MachineId());
        QVERIFY(opened);
        QVERIFY(*opened == added.at(i));
    }
    QCOMPARE(storedTicks(folder.settingsPath()), (QStringList{u"0"_s, u"1"_s, u"0"_s}));

    // A new window on the same file rebuilds the list, showing each login with its password as
    // "****" and keeping carol's tick.
    TFUpdater restarted(folder.settingsPath());
    QCOMPARE(entries(checkList(restarted)), (QStringList{u"bob:****"_s, u"carol:****"_s, u"alice:****"_s}));
    QCOMPARE(ticks(checkList(restarted)), (QList<bool>{false, true, false}));
    QVERIFY(accountsList(restarted) == added);
}

// A tick clears every other tick and is written at once; clicking the ticked row again leaves none
// ticked.
void AccountListTest::singleChoice()
{
    LauncherFolder folder(PlainSettings, NoHost);
    storeAccounts(folder.settingsPath(), {{{QStringLiteral("a1"), QStringLiteral("p1")}, false},
                                          {{QStringLiteral("a2"), QStringLiteral("p2")}, false},
                                          {{QStringLiteral("a3"), QStringLiteral("p3")}, false}});
    TFUpdater window(folder.settingsPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = checkList(window);

    clickTick(list, 0);
    QCOMPARE(ticks(list), (QList<bool>{true, false, false}));
    QCOMPARE(storedTicks(folder.settingsPath()), (QStringList{u"1"_s, u"0"_s, u"0"_s}));
    clickTick(list, 2);
    QCOMPARE(ticks(list), (QList<bool>{false, false, true}));
    QCOMPARE(storedTicks(folder.settingsPath()), (QStringList{u"0"_s, u"0"_s, u"1"_s}));
    clickTick(list, 2);
    QCOMPARE(ticks(list), (QList<bool>{false, false, false}));
    QCOMPARE(storedTicks(folder.settingsPath()), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
    QVERIFY(m_boxes.isEmpty());
}

void AccountListTest::deleteRemovesLastTicked()
{
    LauncherFolder folder(PlainSettings, NoHost);
    // Two ticks as a hand-edited file may hold; the same login twice with different passwords.
    storeAccounts(folder.settingsPath(), {{{QStringLiteral("alice"), QStringLiteral("pw1")}, true},
                                          {{QStringLiteral("bob"), QStringLiteral("pw")}, false},
                                          {{QStringLiteral("alice"), QStringLiteral("pw2")}, true}});
    TFUpdater window(folder.settingsPath());
    QListWidget *list = checkList(window);
    QCOMPARE(ticks(list), (QList<bool>{true, false, true}));

    // Only the last ticked row goes, which is alice with pw2; alice with pw1 stays ticked.
    QTest::mouseClick(control(window, "AcDel"), Qt::LeftButton);
    QVERIFY(accountsList(window) == (TAccountsList{{QStringLiteral("alice"), QStringLiteral("pw1")},
                                                   {QStringLiteral("bob"), QStringLiteral("pw")}}));
    QCOMPARE(entries(list), (QStringList{u"alice:****"_s, u"bob:****"_s}));
    QCOMPARE(storedTicks(folder.settingsPath()), (QStringList{u"1"_s, u"0"_s}));

    // The menu item deletes the same way and removes the remaining ticked alice, leaving bob
    // unticked.
    triggerMenuItem(window, "MenuItem2");
    QCOMPARE(entries(list), QStringList{u"bob:****"_s});
    QCOMPARE(storedTicks(folder.settingsPath()), QStringList{u"0"_s});

    // Nothing ticked: nothing removed, nothing said, nothing written.
    const QByteArray before = TestSupport::readAll(folder.settingsPath());
    QTest::mouseClick(control(window, "AcDel"), Qt::LeftButton);
    QCOMPARE(entries(list), QStringList{u"bob:****"_s});
    QCOMPARE(TestSupport::readAll(folder.settingsPath()), before);
    QVERIFY(m_boxes.isEmpty());
}

void AccountListTest::addAccountAsksAgain_data()
{
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<int>("errorBoxes");
    QTest::addColumn<QStringList>("added");

    const QString alice = QStringLiteral("alice");
    const QString pw = QStringLiteral("pw");
    QTest::newRow("both given") << Answers{alice, pw} << 0 << QStringList{u"alice:****"_s};
    // The empty login still costs a password answer before the error box, and then a second login
    // and password are asked.
    QTest::newRow("empty login, then both")
        << Answers{QString(), pw, alice, pw} << 1 << QStringList{u"alice:****"_s};
    // After the error the login box is asked again, and cancelling it adds nothing.
    QTest::newRow("empty password, then cancel")
        << Answers{alice, QString(), std::nullopt} << 1 << QStringList();
    QTest::newRow("login with a colon, then cancel")
        << Answers{QStringLiteral("al:ice"), pw, std::nullopt} << 1 << QStringList();
    // Cancelling shows no error box.
    QTest::newRow("cancel at the password") << Answers{alice, std::nullopt} << 0 << QStringList();
    QTest::newRow("cancel at the login") << Answers{std::nullopt} << 0 << QStringList();
}

void AccountListTest::addAccountAsksAgain()
{
    QFETCH(Answers, answers);
    QFETCH(int, errorBoxes);
    QFETCH(QStringList, added);

    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    m_answers = answers;
    QTest::mouseClick(control(window, "AcAdd"), Qt::LeftButton);

    // QStringList(n, text) makes n copies; errorBoxes 0 gives an empty list, 1 gives one error
    // text.
    QCOMPARE(m_boxes, QStringList(errorBoxes, Msg(QStringLiteral("rsErrInputLoginPassword"))));
    QCOMPARE(entries(checkList(window)), added);
    // The file holds one line per entry the list gained.
    QCOMPARE(storedLines(folder.settingsPath()).size(), added.size());
    // Login and password boxes take turns, empty each time; only the password is masked.
    QCOMPARE(m_questions.size(), answers.size());
    for (qsizetype i = 0; i < m_questions.size(); ++i) {
        const MessageBoxes::TextQuestion &question = m_questions.at(i);
        // Even answers go to login boxes and odd ones to password boxes; "empty login, then both"
        // asks login, password, login, password.
        const bool password = i % 2 == 1;
        QCOMPARE(question.caption, Msg(password ? QStringLiteral("rsInputPasswordTitle")
                                                : QStringLiteral("rsInputLoginTitle")));
        QCOMPARE(question.prompt,
                 Msg(password ? QStringLiteral("rsInputPassword") : QStringLiteral("rsInputLogin")));
        QVERIFY(question.prefill.isEmpty());
        QCOMPARE(question.masked, password);
    }
}

void AccountListTest::refusedWriteKeepsTheList()
{
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    // A folder in the file's place refuses the rewrite even for an administrator.
    QVERIFY(QFile::remove(folder.settingsPath()));
    QVERIFY(QDir().mkdir(folder.settingsPath()));
    m_answers << QStringLiteral("alice") << QStringLiteral("pw");
    QTest::mouseClick(control(window, "AcAdd"), Qt::LeftButton);
    // The failure shows as a single box with IniFile's write error text, and the entry stays in
    // the list and in memory.
    QCOMPARE(m_boxes, QStringList{IniFile::writeErrorText(folder.settingsPath())});
    QCOMPARE(entries(checkList(window)), QStringList{u"alice:****"_s});
    QCOMPARE(accountsList(window).size(), 1);
}

void AccountListTest::chatWithAutoLogin()
{
    LauncherFolder folder(AutoLoginOn, NoHost);
    storeAccounts(folder.settingsPath(), {{{QStringLiteral("alice"), QStringLiteral("pa ss")}, false}});
    TFUpdater window(folder.settingsPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *chatButton = control(window, "ImgBtn5");

    // Autologin is on and nothing is ticked, so pressing chat shows rsErrAutoLogin and opens no
    // panel.
    QTest::mouseClick(chatButton, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList{Msg(QStringLiteral("rsErrAutoLogin"))});
    QVERIFY(!window.ChatFrame());
    QVERIFY(control(window, "ChatClose")->isHidden());

    clickTick(checkList(window), 0);
    QTest::mouseClick(chatButton, Qt::LeftButton);
    // QPointer turns null once the panel is deleted, which the later poll relies on.
    QPointer<QWidget> first = window.ChatFrame();
    QVERIFY(first);
    QCOMPARE(first->objectName(), QStringLiteral("FChat"));
    QCOMPARE(first->parentWidget(), &window);
    // The chat panel is a child of the window at a fixed place and size.
    QCOMPARE(first->geometry(), QRect(0, 43, 950, 457));
    QVERIFY(!control(window, "ChatClose")->isHidden());
    QCOMPARE(window.ChatAccount(), QStringLiteral("alice"));
    QCOMPARE(window.ChatPassword(), QStringLiteral("pa ss"));

    // No tick now: the credentials of the last chat serve again, in a new panel.
    clickTick(checkList(window), 0);
    QCOMPARE(ticks(checkList(window)), QList<bool>{false});
    QTest::mouseClick(chatButton, Qt::LeftButton);
    QVERIFY(window.ChatFrame());
    QVERIFY(window.ChatFrame() != first.data());
    // The old panel may be deleted later, so the check polls until the pointer is null.
    QTRY_VERIFY(!first);
    QCOMPARE(window.ChatAccount(), QStringLiteral("alice"));
    QCOMPARE(window.ChatPassword(), QStringLiteral("pa ss"));
    // The only box is still the one from the first press, and with autologin on no input box is
    // asked.
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_questions.isEmpty());
}

void AccountListTest::chatWithInputBoxes()
{
    LauncherFolder folder(AutoLoginOff, NoHost);
    storeAccounts(folder.settingsPath(), {{{QStringLiteral("alice"), QStringLiteral("pw")}, true}});
    TFUpdater window(folder.settingsPath());
    QWidget *chatButton = control(window, "ImgBtn5");

    // The switch is off: the ticked account is not asked, the boxes are.
    m_answers << QStringLiteral("bob") << QStringLiteral("secret");
    QTest::mouseClick(chatButton, Qt::LeftButton);
    QPointer<QWidget> opened = window.ChatFrame();
    QVERIFY(opened);
    QCOMPARE(window.ChatAccount(), QStringLiteral("bob"));
    QCOMPARE(window.ChatPassword(), QStringLiteral("secret"));
    QCOMPARE(m_questions.size(), 2);
    // The first login box is empty; later boxes are filled with the last values given.
    QCOMPARE(m_questions.at(0).prefill, QString());
    QCOMPARE(m_questions.at(1).caption, Msg(QStringLiteral("rsInputPasswordTitle")));
    QVERIFY(m_questions.at(1).masked);

    // Cancelled: no message, the open chat stays.
    m_questions.clear();
    m_answers << std::nullopt;
    QTest::mouseClick(chatButton, Qt::LeftButton);
    QCOMPARE(m_questions.size(), 1);
    // The cancelled login box showed "bob", the last login given.
    QCOMPARE(m_questions.at(0).prefill, QStringLiteral("bob"));
    QCOMPARE(window.ChatFrame(), opened.data());
    QVERIFY(m_boxes.isEmpty());

    // An empty password opens nothing.
    m_questions.clear();
    m_answers << QStringLiteral("bob") << QString();
    QTest::mouseClick(chatButton, Qt::LeftButton);
    // The password box was filled with "secret", yet the empty answer shows the error box and
    // keeps the open panel.
    QCOMPARE(m_questions.at(1).prefill, QStringLiteral("secret"));
    QCOMPARE(m_boxes, QStringList{Msg(QStringLiteral("rsErrInputLoginPassword"))});
    QCOMPARE(window.ChatFrame(), opened.data());
}

// Creates the application and runs each private slot, with init and cleanup around every one.
QTEST_MAIN(AccountListTest)
#include "tst_accountlist.moc"
