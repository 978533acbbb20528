// Sealed accounts: the stored form must match what libcrypto produces byte for byte, and the
// machine key must be formed from the platform's three figures.

#include "platform/Platform.h"
#include "util/Cipher.h"
#include "util/MachineId.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
const QString Key = QStringLiteral("4B45535452454C30314132423343344435303030");
const QString OtherKey = QStringLiteral("4B45535452454C30314132423343344435303031");
} // namespace

class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void sealedForm_data();
    void sealedForm();
    void roundTrip_data();
    void roundTrip();
    void matchesOpenSsl_data();
    void matchesOpenSsl();
    void sameTextSealsTheSame();
    void wrongKeyOpensToOtherText();
    void openIgnoresTrailingPartialGroup();
    void utf8Hex_data();
    void utf8Hex();
    void volumeSerialIsEightUpperHexDigits();
    void machineIdIsHexOfTheThreeFigures();
};

void TestCipher::sealedForm_data()
{
    QTest::addColumn<int>("n");
    for (int n = 0; n <= 8; ++n)
        QTest::addRow("n=%d", n) << n;
}

// Length and padding follow from 2n bytes; cutting at the first "=" (as a settings key name
// does) loses the last character exactly when there was padding.
void TestCipher::sealedForm()
{
    QFETCH(int, n);
    const QString plain = QStringLiteral("Юзер:pw12").left(n);
    QCOMPARE(plain.size(), n);

    const QString sealed = EncryptText(plain, Key);
    QCOMPARE(sealed.size(), (2 * n + 2) / 3 * 4);
    const int padding = (3 - (2 * n) % 3) % 3;
    QCOMPARE(sealed.count(u'='), padding);
    QCOMPARE(sealed.endsWith(u'='), n % 3 != 0);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]*=*$")).match(sealed).hasMatch());

    const QString cut = sealed.left(sealed.indexOf(u'=') < 0 ? sealed.size() : sealed.indexOf(u'='));
    QCOMPARE(DecryptText(cut, Key), n % 3 != 0 ? plain.left(n - 1) : plain);
}

void TestCipher::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << QString();
    QTest::newRow("one char") << QStringLiteral("x");
    QTest::newRow("account") << QStringLiteral("player1:s3cret!");
    QTest::newRow("cyrillic") << QStringLiteral("Игрок:пароль");
    QTest::newRow("surrogate pair") << QStringLiteral("a\U0001F600b");
    QTest::newRow("embedded nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("long") << QString(QStringLiteral("0123456789абв")).repeated(40);
}

void TestCipher::roundTrip()
{
    QFETCH(QString, plain);
    const QString sealed = EncryptText(plain, Key);
    QCOMPARE(sealed.isEmpty(), plain.isEmpty());
    if (!plain.isEmpty())
        QVERIFY(sealed != plain);
    QCOMPARE(DecryptText(sealed, Key), plain);
}

void TestCipher::matchesOpenSsl_data()
{
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("sealed");
    // Computed with the openssl command line, independent of this code:
    //   KEY=$(printf '%s' "$KEYTEXT" | iconv -f UTF-8 -t UTF-16LE | openssl sha1 -binary | xxd -p)00000000
    //   IV=$(head -c16 /dev/zero | openssl enc -aes-192-ecb -nopad -K $KEY | xxd -p)
    //   printf '%s' "$PLAIN" | iconv -f UTF-8 -t UTF-16LE |
    //       openssl enc -aes-192-cfb8 -K $KEY -iv $IV | base64 -w0
    // For the first key text: KEY=5d5c3e5df18e87215a5f28d46fd398459062d0df00000000,
    // IV=33699d78e65f3ac54902881917c37c8b. For the second:
    // KEY=f6dd7743d479440b5f4aa1aecd8e7dfbd67b105200000000, IV=3f069a22c743c998c1f0f93d751b4815.
    const QString cyrillicKey = QStringLiteral("D09AD0B5D181D182D180D0B5D0BB");
    QTest::newRow("one char") << Key << QStringLiteral("A") << QStringLiteral("iQg=");
    QTest::newRow("whole group") << Key << QStringLiteral("abc") << QStringLiteral("qYaZRbj1");
    QTest::newRow("account") << Key << QStringLiteral("player1:s3cret!")
                             << QStringLiteral("uOanUq+m2kiO2ta0t2lkv57e6eYSvitU+pDc7uqO");
    QTest::newRow("cyrillic") << cyrillicKey << QStringLiteral("Игрок:пароль")
                              << QStringLiteral("wBR6zFJnyAHvTrLDwSljtbGJcAOCMgLK");
    QTest::newRow("one pad") << cyrillicKey << QStringLiteral("hero:pass1")
                             << QStringLiteral("sI+DN0QfUD1R4NiFS/2WmiaCHEI=");
}

void TestCipher::matchesOpenSsl()
{
    QFETCH(QString, keyText);
    QFETCH(QString, plain);
    QFETCH(QString, sealed);
    QCOMPARE(EncryptText(plain, keyText), sealed);
    QCOMPARE(DecryptText(sealed, keyText), plain);
}

void TestCipher::sameTextSealsTheSame()
{
    const QString plain = QStringLiteral("hero:pass1");
    QCOMPARE(EncryptText(plain, Key), EncryptText(plain, Key));
    QVERIFY(EncryptText(plain, Key) != EncryptText(plain, OtherKey));
}

void TestCipher::wrongKeyOpensToOtherText()
{
    const QString plain = QStringLiteral("Игрок:пароль");
    const QString opened = DecryptText(EncryptText(plain, Key), OtherKey);
    QCOMPARE(opened.size(), plain.size());
    QVERIFY(opened != plain);
}

void TestCipher::openIgnoresTrailingPartialGroup()
{
    const QString sealed = QStringLiteral("uOanUq+m2kiO2ta0t2lkv57e6eYSvitU+pDc7uqO");
    QCOMPARE(DecryptText(sealed + QStringLiteral("AB"), Key), QStringLiteral("player1:s3cret!"));
    // 3 of 5 groups give 9 bytes; the odd one is dropped, leaving four characters.
    QCOMPARE(DecryptText(sealed.left(14), Key), QStringLiteral("play"));
    QCOMPARE(DecryptText(QStringLiteral("uOa"), Key), QString());
}

void TestCipher::utf8Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii") << QStringLiteral("PC-1z") << QStringLiteral("50432D317A");
    QTest::newRow("two-byte") << QStringLiteral("Кеш") << QStringLiteral("D09AD0B5D188");
    QTest::newRow("three-byte") << QStringLiteral("a€") << QStringLiteral("61E282AC");
}

void TestCipher::utf8Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(TextToUtf8Hex(text), hex);
}

void TestCipher::volumeSerialIsEightUpperHexDigits()
{
    const QString serial = SystemVolumeSerial();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(serial).hasMatch(),
             qPrintable(serial));
    bool ok = false;
    QCOMPARE(serial.toUInt(&ok, 16), Platform::systemVolumeSerial());
    QVERIFY(ok);
}

void TestCipher::machineIdIsHexOfTheThreeFigures()
{
    const QString id = MachineId();
    QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$")).match(id).hasMatch());
    const QString decoded = QString::fromUtf8(QByteArray::fromHex(id.toLatin1()));
    const QString expected =
        Platform::computerName() +
        QStringLiteral("%1").arg(Platform::systemVolumeSerial(), 8, 16, QLatin1Char('0')).toUpper() +
        QString::number(Platform::physicalMemoryBytes());
    QCOMPARE(decoded, expected);
    QCOMPARE(MachineId(), id);
}

QTEST_APPLESS_MAIN(TestCipher)
#include "tst_cipher.moc"
