// SPDX-License-Identifier: LGPL-2.1-or-later
#include "accounts/redaction.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>
#include <QTest>

using Accounts::AccountDetails;
using Accounts::Redaction;

class TestRedaction : public QObject
{
    Q_OBJECT

private slots:
    void whatAccountsTellIsReplaced_data();
    void whatAccountsTellIsReplaced();
    void whatNobodyToldOfIsFoundByItsForm_data();
    void whatNobodyToldOfIsFoundByItsForm();
    void whatIsUsefulStays_data();
    void whatIsUsefulStays();
    void sameIsReplacedByTheSame();
    void placeholdersAreNotReplacedAgain();
    void passwordThatIsAWordIsNotPointedAt();
    void homeAndMachineAreReplaced();
    void keysOfAnObjectStay();

private:
    static AccountDetails alice();
    static Redaction ofAlice();
};

AccountDetails TestRedaction::alice()
{
    AccountDetails details;
    details.name = QStringLiteral("My work");
    details.fullName = QStringLiteral("Älice Example");
    details.settings.email = QStringLiteral("alice.m@firm.example");
    details.settings.userName = QStringLiteral("ali");
    details.settings.domain = QStringLiteral("FIRM");
    details.settings.server = QStringLiteral("mail.firm.example");
    details.settings.password = QStringLiteral("pa55+Wo.rd");
    return details;
}

Redaction TestRedaction::ofAlice()
{
    Redaction redaction;
    redaction.addAccount(alice());
    return redaction;
}

void TestRedaction::whatAccountsTellIsReplaced_data()
{
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("kept");
    const auto row = [](const char *name, const char *told, const char *kept) {
        QTest::newRow(name) << QString::fromUtf8(told) << QString::fromUtf8(kept);
    };
    row("address", "from alice.m@firm.example.", "from (address 1).");
    row("address in other letters", "<Alice.M@FIRM.example>", "<(address 1)>");
    row("address in a query", "User=ali&x", "User=(secret)&x");
    row("encoded address", "to alice.m%40firm.example", "to (address 1)");
    row("server", "mail.firm.example refuses it", "(server 1) refuses it");
    row("domain of the address", "at firm.example:", "at (server 2):");
    row("another host there", "autodiscover.firm.example", "(server 3)");
    row("user", "user ali, or FIRM\\ali", "user (user 1), or (domain 1)\\(user 1)");
    row("user within a word", "alias, totali, ali2", "alias, totali, ali2");
    row("what stands before the address's sign", "alice.m is", "(user 2) is");
    row("name of the account", "account 3 (My work): no", "account 3 ((name 1)): no");
    row("name of the person", "älice example", "(name 2)");
    row("password", "with pa55+Wo.rd!", "with (secret)!");
    row("password within a word", "xpa55+Wo.rdx", "x(secret)x");
    row("password as the store has it", "password=cGE1NStXby5yZA==", "password=(secret)");
    row("login as HTTP has it", "YWxpOnBhNTUrV28ucmQ=", "(secret)Q=");
    row("login in a URL", "https://ali:pa55@mail.firm.example/x?y", "https://(server 1)");
}

void TestRedaction::whatAccountsTellIsReplaced()
{
    QFETCH(QString, told);
    QFETCH(QString, kept);
    QCOMPARE(ofAlice().text(told), kept);
}

void TestRedaction::whatNobodyToldOfIsFoundByItsForm_data()
{
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("kept");
    const auto row = [](const char *name, const char *told, const char *kept) {
        QTest::newRow(name) << QString::fromUtf8(told) << QString::fromUtf8(kept);
    };
    row("address", "to <bob+list@other.example>, and", "to <(address 1)>, and");
    row("two addresses", "a@x.example,b@x.example", "(address 1),(address 2)");
    row("address of a number", "a@[192.0.2.1]", "(address 1)");
    row("ids of the log", "folder {mail%2Fbob} and {5}, {mail%2Fbob}",
        "folder (id 1) and (id 2), (id 1)");
    row("token behind a name", "DeviceSecret=eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9",
        "DeviceSecret=(secret)");
    row("URL", "see https://h.example:8443/a/b?c=d#e.", "see https://(server 1):8443");
    row("URL with a login", "http://u:p@h.example/", "http://(server 1)");
    row("URL in quotes", "\"https://h.example/a\" is", "\"https://(server 1)\" is");
    row("header", "Authorization: Basic YTpi and all", "Authorization: (secret)");
    row("cookie", "Set-Cookie: a=b; path=/", "Set-Cookie: (secret)");
    row("policy key", "X-MS-PolicyKey: 1234567890", "X-MS-PolicyKey: (secret)");
    row("bearer", "got Bearer abc.def-ghi there", "got Bearer (secret) there");
    row("token in a query", "x?access_token=abc&y", "x?access_token=(secret)&y");
    row("device", "DeviceId=ABC", "DeviceId=(secret)");
    row("token", "is eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9!", "is (secret)!");
    row("hexadecimal", "0123456789abcdef0123456789abcdef", "(secret)");
    row("letters and digits", "9F8E7D6C5B4A39281706F5E4D3C2B1A0", "(secret)");
    row("UUID", "a 01234567-89ab-cdef-0123-456789ABCDEF b", "a (secret) b");
    row("Base64", "+Zm9vYmFyCg0KZm9vYmFyCg/4==", "(secret)");
}

void TestRedaction::whatNobodyToldOfIsFoundByItsForm()
{
    QFETCH(QString, told);
    QFETCH(QString, kept);
    QCOMPARE(Redaction().text(told), kept);
}

void TestRedaction::whatIsUsefulStays_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text :
         {"2026-11-22T10:11:12.345Z asdaemon.eas: Sync: 200 ",
          "2026-11-22T10:11:12+0000 asdaemon[4711]: asdaemon: account 1 is served",
          "account 1 reconciles folder (id 1) with the server: status 3: wrong key",
          "plugin: loaded, /usr/lib/x86_64-linux-gnu/qt5/plugins/messageservices/liborvmail.so",
          "started by /usr/share/dbus-1/services/com.tarvo.asdbus.service: /usr/libexec/asdaemon",
          "the server's policy demands what is not met here: DevicePasswordEnabled=1",
          "account 1 message 12 is not sent: 403 the server answered HTTP 403",
          "request 2026112210 for account 1 is a sync", "", "a: b = c @ d"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void TestRedaction::whatIsUsefulStays()
{
    QFETCH(QString, text);
    QCOMPARE(ofAlice().text(text), text);
}

void TestRedaction::sameIsReplacedByTheSame()
{
    Redaction redaction = ofAlice();
    QCOMPARE(redaction.text(QStringLiteral("bob@other.example at mail.firm.example")),
             QStringLiteral("(address 2) at (server 1)"));
    QCOMPARE(redaction.text(QStringLiteral("Bob@other.example, carl@other.example")),
             QStringLiteral("(address 2), (address 3)"));
    AccountDetails bob = alice();
    bob.settings.email = QStringLiteral("bob@other.example");
    redaction.addAccount(bob);
    QCOMPARE(redaction.text(QStringLiteral("bob@other.example, alice.m@firm.example")),
             QStringLiteral("(address 2), (address 1)"));
}

void TestRedaction::placeholdersAreNotReplacedAgain()
{
    AccountDetails odd = alice();
    odd.name = QStringLiteral("address");
    odd.settings.userName = QStringLiteral("1");
    Redaction redaction;
    redaction.addAccount(odd);
    QCOMPARE(redaction.text(QStringLiteral("address of alice.m@firm.example")),
             QStringLiteral("(name 1) of (address 1)"));
}

void TestRedaction::passwordThatIsAWordIsNotPointedAt()
{
    AccountDetails simple = alice();
    simple.settings.password = QStringLiteral("message");
    Redaction redaction;
    redaction.addAccount(simple);
    QCOMPARE(redaction.text(QStringLiteral("the message server, bWVzc2FnZQ==")),
             QStringLiteral("the message server, (secret)Q=="));
}

void TestRedaction::homeAndMachineAreReplaced()
{
    Redaction redaction;
    redaction.addMachine();
    QCOMPARE(redaction.text(QDir::homePath() + QStringLiteral("/.local/share/qmf")),
             QStringLiteral("~/.local/share/qmf"));
    QCOMPARE(redaction.text(QStringLiteral("on ") + QSysInfo::machineHostName()),
             QStringLiteral("on (machine 1)"));
}

void TestRedaction::keysOfAnObjectStay()
{
    const QJsonObject object {
        {QStringLiteral("ali"), QStringLiteral("ali")},
        {QStringLiteral("list"), QJsonArray {QStringLiteral("ali"), 5, true}}};
    const QJsonObject kept {
        {QStringLiteral("ali"), QStringLiteral("(user 1)")},
        {QStringLiteral("list"), QJsonArray {QStringLiteral("(user 1)"), 5, true}}};
    QCOMPARE(ofAlice().json(object).toObject(), kept);
}

QTEST_GUILESS_MAIN(TestRedaction)
#include "tst_redaction.moc"
