// The message table, its built-in texts and the language files it loads from.

#include "TestSupport.h"
#include "lang/DefaultMessages.h"
#include "lang/FastMessageList.h"
#include "lang/LngDocument.h"
#include "lang/LngFilesManager.h"
#include "lang/TextMessages.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <optional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// Registers the type with the meta-type system, so QTest data columns can hold
// std::optional<QString>, as setSMsg_data needs.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void keyHash_data();
    void keyHash();
    void builtInTexts_data();
    void builtInTexts();
    void builtInTableHasOnlyThoseKeys();
    void setSMsg_data();
    void setSMsg();
    void blankKeysAreIgnored();
    void loadFromStrings_data();
    void loadFromStrings();
    void listGrowsAndKeepsIndexes();
    void listRejectsBadIndexAndCapacity();
    void equalHashesStillCompareKeys();
    void languageFileEncodings_data();
    void languageFileEncodings();
    void languageFileStructure();
    void missingFileOrSectionLoadsNothing();
    void documentsAreReadOnceByName();
    void readersNeverSeeTornTexts();
};

// Pins exact hash values: the empty key hashes to 0, and the one- and two-letter keys fix the
// result bit for bit.
void TestMessages::keyHash_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<uint>("hash");
    QTest::newRow("empty") << QString() << 0u;
    QTest::newRow("A") << u"A"_s << 0xFFF7E041u;
    QTest::newRow("AB") << u"AB"_s << 0xFFF7E085u;
}

void TestMessages::keyHash()
{
    QFETCH(QString, key);
    QFETCH(uint, hash);
    QCOMPARE(KeyHash(key), hash);
}

// The data function runs before any row of builtInTexts, so the global table is cleared and
// refilled from the defaults here. Each row gives one built-in key and its exact text, trailing
// blanks and %s placeholders included.
void TestMessages::builtInTexts_data()
{
    TextMessages().Clear();
    LoadDefaultMessages();

    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("rsErrSettings") << u"rsErrSettings"_s << u"Ошибка: settings.dll не найден ! "_s;
    QTest::newRow("rsNameDesktopIcon") << u"rsNameDesktopIcon"_s << u"Play Aldoria "_s;
    QTest::newRow("rsFullCheck0") << u"rsFullCheck0"_s << u"Полная проверка"_s;
    QTest::newRow("rsFullCheck1") << u"rsFullCheck1"_s << u"Только папка system"_s;
    QTest::newRow("rsUpdateString0") << u"rsUpdateString0"_s << u"Клиента"_s;
    QTest::newRow("rsUpdateString1") << u"rsUpdateString1"_s << u"папки system"_s;
    QTest::newRow("rsStopCheck") << u"rsStopCheck"_s << u"Попытка остановки..."_s;
    QTest::newRow("rsStopCheckInfo") << u"rsStopCheckInfo"_s << u"Обновление отменено пользователем"_s;
    QTest::newRow("rsListBoxEmpty") << u"rsListBoxEmpty"_s
                                    << u"Список аккаунтов пуст, пожалуйста добавьте аккаунт(ы)"_s;
    QTest::newRow("rsErrAutoLogin") << u"rsErrAutoLogin"_s
                                    << u"Выберите аккаунт из списка или отключите автологин"_s;
    QTest::newRow("rsErrKestrelDir")
        << u"rsErrKestrelDir"_s << u"Переместите Kestrel.exe в папку с игрой или запустите полною проверку"_s;
    QTest::newRow("rsInputLoginTitle") << u"rsInputLoginTitle"_s << u"Логин"_s;
    QTest::newRow("rsInputLogin") << u"rsInputLogin"_s << u"Пожалуйста, введите Ваш логин:"_s;
    QTest::newRow("rsInputPasswordTitle") << u"rsInputPasswordTitle"_s << u"Пароль"_s;
    QTest::newRow("rsInputPassword") << u"rsInputPassword"_s << u"Пожалуйста, введите Ваш пароль:"_s;
    QTest::newRow("rsErrInputLoginPassword")
        << u"rsErrInputLoginPassword"_s << u"Некорректные данные. Пожалуйста повторите ввод аккаунта."_s;
    QTest::newRow("rsUpdateError") << u"rsUpdateError"_s << u"Ошибка обновления "_s;
    QTest::newRow("rsUpdateCompleted") << u"rsUpdateCompleted"_s << u"Обновление  %s завершено"_s;
    QTest::newRow("rsCheckFiles") << u"rsCheckFiles"_s << u"Проверка файлов"_s;
    QTest::newRow("rsCheckFile") << u"rsCheckFile"_s << u"Проверка "_s;
    QTest::newRow("rsErrSelfUpdate") << u"rsErrSelfUpdate"_s << u"Ошибка обновления "_s;
    QTest::newRow("rsHostAdd") << u"rsHostAdd"_s << u"Внесены изменения в файл Hosts"_s;
    QTest::newRow("rsDownloadFile") << u"rsDownloadFile"_s << u"Загрузка "_s;
    QTest::newRow("rsExtractionFile") << u"rsExtractionFile"_s << u"Извлечение "_s;
    QTest::newRow("rsDownloadTheUpdateList")
        << u"rsDownloadTheUpdateList"_s << u"Загрузка списка обновления"_s;
    QTest::newRow("rsRegLogin") << u"rsRegLogin"_s << u"Введите логин"_s;
    QTest::newRow("rsRegLogin1") << u"rsRegLogin1"_s << u"Минимальная длина логина - 6 символов"_s;
    QTest::newRow("rsRegLogin2") << u"rsRegLogin2"_s << u"Максимальная длина логина - 14 символов"_s;
    QTest::newRow("rsRegPass") << u"rsRegPass"_s << u"Введите пароль"_s;
    QTest::newRow("rsRegPassLength") << u"rsRegPassLength"_s << u"Минимальная длина пароля - 6 символов"_s;
    QTest::newRow("rsRegPass2") << u"rsRegPass2"_s << u"Повторите ввод пароля"_s;
    QTest::newRow("rsRegPass2Err") << u"rsRegPass2Err"_s << u"Ошибка! Пароли не совпадают!"_s;
    QTest::newRow("rsRegEmail") << u"rsRegEmail"_s
                                << u"Введите Email.Правильный email ускорит процедуру восстановления"_s;
    QTest::newRow("rsRegTelephone")
        << u"rsRegTelephone"_s
        << u"Введите телефон\\секретное слово.Правильный ответ на вопрос (телефон\\секретное слово) ускорит процедуру восстановления"_s;
    QTest::newRow("rsRegPassErr") << u"rsRegPassErr"_s << u"Введенное значение не может быть паролем."_s;
    QTest::newRow("rsRegLoginErr") << u"rsRegLoginErr"_s << u"Введенное значение не может быть логином."_s;
    QTest::newRow("rsRegSuccessfullyRegistered")
        << u"rsRegSuccessfullyRegistered"_s << u"Аккаунт %s успешно зарегистрирован.Приятной игры."_s;
    QTest::newRow("rsRegUsernameIsNotAvailable")
        << u"rsRegUsernameIsNotAvailable"_s << u"Логин %s занят, попробуйте другой."_s;
    QTest::newRow("rsErrHostsAccess")
        << u"rsErrHostsAccess"_s
        << u"Нет доступа к файлу Hosts: запустите программу от имени администратора"_s;
    QTest::newRow("rsErrWineNeeded")
        << u"rsErrWineNeeded"_s
        << u"Для запуска клиента игры (программы для Windows) нужен Wine. Установите Wine и нажмите «Играть» ещё раз."_s;
}

// Lookups must ignore case and surrounding blanks: the upper-cased key and the lower-cased key
// wrapped in a space and a tab must both give the stored text.
void TestMessages::builtInTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(TextMessages().GetSMsg(key), text);
    QCOMPARE(TextMessages().GetSMsg(key.toUpper()), text);
    QCOMPARE(TextMessages().GetSMsg(u" "_s + key.toLower() + u"\t"_s), text);
}

// The 40 rows of builtInTexts_data match this count, so the built-in table holds exactly the
// listed keys and nothing else.
void TestMessages::builtInTableHasOnlyThoseKeys()
{
    TextMessages().Clear();
    LoadDefaultMessages();
    QCOMPARE(TextMessages().Count(), 40);
    // A key outside the table gives no value from GetPMsg and empty text from Msg.
    QCOMPARE(TextMessages().GetPMsg(u"RotaryMenuDialog1Item0Caption"_s), std::nullopt);
    QCOMPARE(Msg(u"RotaryMenuDialog1Item0Caption"_s), QString());
    // Loading again only stores the same texts once more.
    LoadDefaultMessages();
    QCOMPARE(TextMessages().Count(), 40);
}

void TestMessages::setSMsg_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("lookup");
    // expected is empty (nullopt) when lookup must miss, which GetPMsg reports differently from a
    // stored empty text.
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("key trimmed, any case")
        << u"  rsHostAdd "_s << u"x"_s << u"RSHOSTADD"_s << std::optional(u"x"_s);
    QTest::newRow("control characters trimmed")
        << u"\t\x01key\r\n"_s << u"x"_s << u"Key"_s << std::optional(u"x"_s);
    // U+00A0 lies above the blank, so it is not trimmed and stays part of the stored key; the
    // plain key therefore misses.
    QTest::newRow("no-break space is part of the key")
        << u"\u00A0key"_s << u"x"_s << u"key"_s << std::optional<QString>();
    // Full upper-casing turns "ß" into "SS", so the stored key and "STRASSE" meet.
    QTest::newRow("full upper-casing") << u"straße"_s << u"x"_s << u"STRASSE"_s << std::optional(u"x"_s);
    QTest::newRow("cyrillic key") << u"ключ"_s << u"x"_s << u"КЛЮЧ"_s << std::optional(u"x"_s);
    // Only \n and \N become CR LF, including at the end of the value; other backslash pairs such
    // as \t and \x stay as written.
    QTest::newRow("backslash n") << u"k"_s << u"Line1\\nLine2"_s << u"k"_s
                                 << std::optional(u"Line1\r\nLine2"_s);
    QTest::newRow("backslash N") << u"k"_s << u"Line1\\NLine2\\n"_s << u"k"_s
                                 << std::optional(u"Line1\r\nLine2\r\n"_s);
    QTest::newRow("other escapes stay")
        << u"k"_s << u"C:\\temp\\x\\"_s << u"k"_s << std::optional(u"C:\\temp\\x\\"_s);
    QTest::newRow("value not trimmed") << u"k"_s << u"  v "_s << u"k"_s << std::optional(u"  v "_s);
    // A stored empty value is a hit: GetPMsg returns an engaged optional that holds empty text.
    QTest::newRow("empty value is a value") << u"k"_s << QString() << u"k"_s << std::optional(QString());
}

// One key is stored and then looked up with both getters. GetSMsg turns a miss into empty text.
void TestMessages::setSMsg()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, lookup);
    QFETCH(std::optional<QString>, expected);

    TTextMessages table;
    table.SetSMsg(name, value);
    QCOMPARE(table.Count(), 1);
    QCOMPARE(table.GetPMsg(lookup), expected);
    QCOMPARE(table.GetSMsg(lookup), expected.value_or(QString()));

    // The same key in another case replaces the text instead of adding a key.
    table.SetSMsg(name.toLower(), u"again"_s);
    QCOMPARE(table.Count(), 1);
    QCOMPARE(table.GetSMsg(name), u"again"_s);
}

// Keys that trim to nothing (empty, blanks, tab, CR, LF) store nothing, and blank lookups miss.
void TestMessages::blankKeysAreIgnored()
{
    TTextMessages table;
    table.SetSMsg(QString(), u"x"_s);
    table.SetSMsg(u"   "_s, u"x"_s);
    table.SetSMsg(u" \t\r\n"_s, u"x"_s);
    QCOMPARE(table.Count(), 0);
    QCOMPARE(table.GetPMsg(QString()), std::nullopt);
    QCOMPARE(table.GetPMsg(u"  "_s), std::nullopt);
}

void TestMessages::loadFromStrings_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");

    // "=2" and " =3" have an empty name after trimming and "b" has no equals sign, so those three
    // lines are skipped. "a" and "A" are one key, so the later 4 replaces 1 and the count stays 1.
    QTest::newRow("malformed lines skipped, later wins")
        << QStringList{u"a=1"_s, u"=2"_s, u"b"_s, u" =3"_s, u"A=4"_s} << u"a"_s << u"4"_s << 1;
    QTest::newRow("name trimmed, value kept as written")
        << QStringList{u"  k  = v "_s} << u"K"_s << u" v "_s << 1;
    QTest::newRow("first equals sign splits") << QStringList{u"k=a=b"_s} << u"k"_s << u"a=b"_s << 1;
    // Inside quotes a doubled quote stands for one quote, and the outer quotes are removed.
    QTest::newRow("doubled quote inside quotes")
        << QStringList{uR"(k="say ""hi"" now")"_s} << u"k"_s << uR"(say "hi" now)"_s << 1;
    QTest::newRow("text after closing quote dropped")
        << QStringList{uR"(k="abc"def)"_s} << u"k"_s << u"abc"_s << 1;
    // An opening quote with no closing quote leaves the value exactly as written, quote included.
    QTest::newRow("never closed") << QStringList{uR"(k="abc)"_s} << u"k"_s << uR"("abc)"_s << 1;
    QTest::newRow("never closed after doubled quote")
        << QStringList{uR"(k="a"")"_s} << u"k"_s << uR"("a"")"_s << 1;
    // These three rows pin empty quotes: "" alone gives empty text, ""x is kept as written, and
    // ""x" also gives empty text; the last two differ only by the final quote.
    QTest::newRow("two quotes") << QStringList{uR"(k="")"_s} << u"k"_s << QString() << 1;
    QTest::newRow("empty quotes then text") << QStringList{uR"(k=""x)"_s} << u"k"_s << uR"(""x)"_s << 1;
    QTest::newRow("empty quotes, ends in quote") << QStringList{uR"(k=""x")"_s} << u"k"_s << QString() << 1;
    // A quote counts only as the first character of the value; a blank before it keeps the whole
    // value literal, because values are not trimmed.
    QTest::newRow("quotes only count at the start")
        << QStringList{uR"(k=a "b")"_s} << u"k"_s << uR"(a "b")"_s << 1;
    QTest::newRow("leading blank before quote") << QStringList{uR"(k= "b")"_s} << u"k"_s << uR"( "b")"_s << 1;
    // The \n escape still becomes CR LF inside a quoted value.
    QTest::newRow("line break inside quotes") << QStringList{uR"(k="a\nb")"_s} << u"k"_s << u"a\r\nb"_s << 1;
}

void TestMessages::loadFromStrings()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(int, count);

    TTextMessages table;
    table.LoadFromStrings(lines);
    QCOMPARE(table.Count(), count);
    QCOMPARE(table.GetPMsg(key), std::optional(expected));
}

// Traces the capacity growth. The first Add sets capacity to 50. Adding the 51st entry raises it
// by a third: 50 + 50/3 = 66. Adding the 67th gives 66 + 22 = 88.
void TestMessages::listGrowsAndKeepsIndexes()
{
    TFastMessageList list;
    QCOMPARE(list.Capacity(), 0);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(list.Add(u"K%1"_s.arg(i), u"v%1"_s.arg(i)), i);
    QCOMPARE(list.Count(), 50);
    QCOMPARE(list.Capacity(), 50);

    // Add returns the index of the entry: the new position for a new key, and the old position
    // when the key is replaced.
    QCOMPARE(list.Add(u"K50"_s, u"v50"_s), 50);
    QCOMPARE(list.Capacity(), 66);
    for (int i = 51; i < 67; ++i)
        list.Add(u"K%1"_s.arg(i), QString());
    QCOMPARE(list.Capacity(), 88);

    // Replacing keeps the entry where it was.
    QCOMPARE(list.Add(u"K7"_s, u"seven"_s), 7);
    QCOMPARE(list.Count(), 67);
    QCOMPARE(list.GetValueByIndex(7), u"seven"_s);
    QCOMPARE(list.GetKeyByIndex(50), u"K50"_s);
    QCOMPARE(list.GetValueByKey(u"K50"_s), u"v50"_s);
    QCOMPARE(list.IndexOfKey(u"K66"_s), 66);
    // The list itself compares exactly; the table upper-cases before it gets here.
    QCOMPARE(list.IndexOfKey(u"k7"_s), -1);
    QCOMPARE(list.GetValueByKey(u"k7"_s), QString());

    // Capacity may be set down to the count itself. The next Add grows it again by a third, 67 +
    // 22 = 89.
    list.SetCapacity(67);
    QCOMPARE(list.Capacity(), 67);
    QCOMPARE(list.GetValueByIndex(66), QString());
    list.Add(u"next"_s, u"n"_s);
    QCOMPARE(list.Capacity(), 67 + 67 / 3);

    // Clear also drops the capacity to 0, so the next Add starts again at 50 and at index 0.
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.Capacity(), 0);
    QCOMPARE(list.IndexOfKey(u"K7"_s), -1);
    QCOMPARE(list.Add(u"K7"_s, u"again"_s), 0);
    QCOMPARE(list.Capacity(), 50);
}

void TestMessages::listRejectsBadIndexAndCapacity()
{
    TFastMessageList list;
    list.Add(u"A"_s, u"1"_s);
    list.Add(u"B"_s, u"2"_s);

    // Returns what() of any std::exception the call throws, or empty text when it throws nothing,
    // so a missing throw fails the comparison.
    const auto message = [](auto &&call) -> QString {
        try {
            call();
        } catch (const std::exception &e) {
            return QString::fromLatin1(e.what());
        }
        return QString();
    };
    // Both -1 and the count itself (2) lie outside the valid range, and each index getter rejects
    // them with the same message.
    for (int index : {-1, 2}) {
        QCOMPARE(message([&] { list.GetValueByIndex(index); }), u"Wrong index"_s);
        QCOMPARE(message([&] { list.GetKeyByIndex(index); }), u"Wrong index"_s);
    }
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetKeyByIndex(2));
    // Capacity below the count (1 < 2) is rejected with std::invalid_argument and leaves both the
    // capacity (50) and the entries unchanged.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, list.SetCapacity(1));
    QCOMPARE(message([&] { list.SetCapacity(1); }), u"Wrong capacity"_s);
    QCOMPARE(list.Capacity(), 50);
    QCOMPARE(list.GetKeyByIndex(1), u"B"_s);

    // Shrinking to exactly the count is allowed and keeps the entries.
    list.SetCapacity(2);
    QCOMPARE(list.Capacity(), 2);
    QCOMPARE(list.GetValueByIndex(1), u"2"_s);

    list.Clear();
    // After Clear, index 0 is outside the range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetValueByIndex(0));
}

void TestMessages::equalHashesStillCompareKeys()
{
    // Two keys of one hash: the hash only narrows the search.
    QCOMPARE(KeyHash(u"AAB"_s), KeyHash(u"ABA"_s));
    TTextMessages table;
    table.SetSMsg(u"aab"_s, u"first"_s);
    table.SetSMsg(u"aba"_s, u"second"_s);
    QCOMPARE(table.Count(), 2);
    QCOMPARE(table.GetSMsg(u"AAB"_s), u"first"_s);
    QCOMPARE(table.GetSMsg(u"ABA"_s), u"second"_s);
    QCOMPARE(table.GetPMsg(u"BAA"_s), std::nullopt);
}

void TestMessages::languageFileEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The same section and key are stored in every encoding, so each row expects one key with the
    // same text.
    const QString text = u"[Messages]\r\nrsHostAdd=Привет\r\n"_s;
    const QString hello = u"Привет"_s;
    // "Привет" in windows-1251.
    const QByteArray codePage = "[Messages]\r\nrsHostAdd=\xCF\xF0\xE8\xE2\xE5\xF2\r\n";

    // QStringEncoder writes no byte order mark unless it is given WriteBom, so exactly one mark,
    // prepended by hand, comes before the text.
    QTest::newRow("UTF-16LE mark") << QByteArray("\xFF\xFE") +
                                          QStringEncoder(QStringEncoder::Utf16LE).encode(text)
                                   << hello;
    QTest::newRow("UTF-16BE mark") << QByteArray("\xFE\xFF") +
                                          QStringEncoder(QStringEncoder::Utf16BE).encode(text)
                                   << hello;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << hello;
    QTest::newRow("code page") << codePage << hello;
    // Without a mark the bytes are code-page text even when they happen to be UTF-8.
    QTest::newRow("UTF-8 without mark") << text.toUtf8() << u"РџСЂРёРІРµС‚"_s;
}

// Writes the bytes as a .lng file and loads its Messages section into a fresh table, which must
// then hold only rsHostAdd.
void TestMessages::languageFileEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"English.lng"_s);
    TestSupport::writeAll(path, bytes);

    TTextMessages table;
    table.LoadFromFile(path, u"Messages"_s);
    QCOMPARE(table.Count(), 1);
    QCOMPARE(table.GetSMsg(u"rsHostAdd"_s), expected);
}

void TestMessages::languageFileStructure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file name that differs from the other tests, so the document cache in LngFilesManager
    // never serves another test's content.
    const QString path = dir.filePath(u"Russian.lng"_s);
    // Mixed line ends: CR LF, lone LF and lone CR.
    TestSupport::writeAll(path, "rsUpdateError=before any section\r\n"
                                "; [Messages]\n"
                                "[Other]\r"
                                "rsHostAdd=other section\r\n"
                                "\t[ Messages ]  \r\n"
                                "  rsHostAdd  =  first  \n"
                                "\r\n"
                                "rsCheckFile = \"quoted \"\" text\" \r"
                                "   ;rsDownloadFile=commented\r\n"
                                "no equals sign\r\n"
                                "rsHostAdd=second\r\n"
                                "[messages]\r\n"
                                "rsExtractionFile=from a repeated section\r\n"
                                "[Tail]");

    // Section names appear in order of first appearance, with the surrounding blanks inside the
    // brackets dropped. The "; [Messages]" line is a comment, not a header, and the repeated
    // "[messages]" header adds no second name.
    const LngDocument document = LngDocument::fromFile(path);
    QCOMPARE(document.sectionNames(), (QStringList{u"Other"_s, u"Messages"_s, u"Tail"_s}));
    // Section lookup ignores case. Lines are trimmed, blanks around the equals sign are dropped,
    // and blank, commented and pre-section lines are left out. The lines under the repeated header
    // are not added, while a line without an equals sign is still kept at this level.
    QCOMPARE(document.sectionLines(u"MESSAGES"_s),
             (QStringList{u"rsHostAdd=first"_s, u"rsCheckFile=\"quoted \"\" text\""_s, u"no equals sign"_s,
                          u"rsHostAdd=second"_s}));
    QVERIFY(document.hasSection(u"tail"_s));
    QVERIFY(document.sectionLines(u"Tail"_s).isEmpty());
    QVERIFY(!document.hasSection(u"Missing"_s));

    // Loading adds to the table without clearing it. The key set beforehand survives because its
    // only line in the file is commented out. The table ends with 3 keys: that kept key, rsHostAdd
    // with its later value, and the unquoted rsCheckFile. The line without an equals sign is
    // skipped.
    TTextMessages table;
    table.SetSMsg(u"rsDownloadFile"_s, u"kept"_s);
    table.LoadFromFile(path, u"messages"_s);
    QCOMPARE(table.Count(), 3);
    QCOMPARE(table.GetSMsg(u"rsHostAdd"_s), u"second"_s);
    QCOMPARE(table.GetSMsg(u"rsCheckFile"_s), u"quoted \" text"_s);
    QCOMPARE(table.GetSMsg(u"rsDownloadFile"_s), u"kept"_s);
    QCOMPARE(table.GetPMsg(u"rsExtractionFile"_s), std::nullopt);
    QCOMPARE(table.GetPMsg(u"rsUpdateError"_s), std::nullopt);
}

// Neither a missing file nor a file without the requested section changes the table, and a missing
// file yields a document with no sections.
void TestMessages::missingFileOrSectionLoadsNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Ukrainian.lng"_s);
    TestSupport::writeAll(path, "[TFUpdater]\r\nCaption=Kestrel\r\n");

    TTextMessages table;
    table.SetSMsg(u"rsHostAdd"_s, u"x"_s);
    table.LoadFromFile(dir.filePath(u"Missing.lng"_s), u"Messages"_s);
    table.LoadFromFile(path, u"Messages"_s);
    QCOMPARE(table.Count(), 1);
    QCOMPARE(table.GetSMsg(u"rsHostAdd"_s), u"x"_s);
    QVERIFY(LngDocument::fromFile(dir.filePath(u"Missing.lng"_s)).sectionNames().isEmpty());
}

void TestMessages::documentsAreReadOnceByName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"cached.lng"_s);
    TestSupport::writeAll(path, "[Messages]\r\nrsHostAdd=old\r\n");

    // The document is taken by reference, and the later address comparison shows the manager hands
    // back one shared object per name.
    const LngDocument &first = LngFilesManager().GetMemIniFile(path);
    TestSupport::writeAll(path, "[Messages]\r\nrsHostAdd=new\r\n");
    // The upper-cased path names no file here, so only the cache can answer it.
    const LngDocument &again = LngFilesManager().GetMemIniFile(path.toUpper());
    QCOMPARE(&again, &first);
    QCOMPARE(again.sectionLines(u"Messages"_s), QStringList{u"rsHostAdd=old"_s});

    // LoadFromFile also goes through the cache, so the table receives the old text.
    TTextMessages table;
    table.LoadFromFile(path, u"Messages"_s);
    QCOMPARE(table.GetSMsg(u"rsHostAdd"_s), u"old"_s);
}

void TestMessages::readersNeverSeeTornTexts()
{
    // The writer below replaces texts, grows and clears the list and loads a language while another
    // thread reads; every text read must be one that was stored whole, and a language loads at once.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"race.lng"_s);
    // One long and one short text, so a text copied while it was being replaced would match
    // neither.
    const QString longText = QString(2000, u'L');
    const QString shortText = u"S"_s;
    // Many lines between the pair, so that a load that does not hold the lock is caught halfway.
    QByteArray language = "[Messages]\r\nfirst=S\r\n";
    for (int i = 0; i < 100; ++i)
        language += "filler" + QByteArray::number(i) + "=S\r\n";
    TestSupport::writeAll(path, language + "second=S\r\n");

    TTextMessages table;
    // Stores the pair under the lock, so a reader holding the lock sees both old texts or both new
    // ones.
    const auto storePair = [&] {
        table.Lock();
        table.SetSMsg(u"first"_s, longText);
        table.SetSMsg(u"second"_s, longText);
        table.Unlock();
    };
    table.SetSMsg(u"single"_s, longText);
    storePair();

    std::atomic<bool> started = false;
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::atomic<int> bad = 0;
    // Reads single without the lock, where only a whole text is acceptable, and reads the pair
    // under the lock, where both texts must be equal. Any other result counts as bad.
    QThread *reader = QThread::create([&] {
        // The writer waits for this flag, so its rounds overlap the reader's loop rather than
        // finishing before the reader starts.
        started = true;
        while (!stop) {
            const QString single = table.GetSMsg(u"single"_s);
            if (single != longText && single != shortText)
                ++bad;
            table.Lock();
            const QString first = table.GetSMsg(u"first"_s);
            const QString second = table.GetSMsg(u"second"_s);
            table.Unlock();
            if (first != second || (first != longText && first != shortText))
                ++bad;
            ++reads;
        }
    });
    reader->start();
    while (!started)
        QThread::yieldCurrentThread();

    // Each round clears the table and stores short texts under one lock, adds sixty long extra
    // keys so the table grows while being read, swaps single and the pair between texts, and loads
    // the language file.
    for (int round = 0; round < 500; ++round) {
        table.Lock();
        table.Clear();
        table.SetSMsg(u"single"_s, shortText);
        table.SetSMsg(u"first"_s, shortText);
        table.SetSMsg(u"second"_s, shortText);
        table.Unlock();
        for (int i = 0; i < 60; ++i)
            table.SetSMsg(u"extra%1"_s.arg(i), longText);
        table.SetSMsg(u"single"_s, longText);
        storePair();
        table.LoadFromFile(path, u"Messages"_s);
        table.SetSMsg(u"single"_s, shortText);
    }
    // Reading stops only after all rounds. reads > 0 proves the reader ran alongside the writer,
    // and bad must stay 0.
    stop = true;
    QVERIFY(reader->wait(60000));
    delete reader;

    QVERIFY(reads > 0);
    QCOMPARE(bad.load(), 0);
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
