// SPDX-License-Identifier: LGPL-2.1-or-later
// What "report" tells of a whole system in which much is secret, and what it writes where.
#include "accounts/syncmemory.h"
#include "asclient/debuglog.h"
#include "daemon/store/state/syncstatedb.h"
#include "tests/accounts/accountprogram.h"
#include "tests/accounts/terminal.h"
#include "tests/daemon/daemonfixture.h"
#include "tests/daemon/sendingworld.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <qmailnamespace.h>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using AccountProgram::Program;
using AccountProgram::Run;
using AccountProgram::run;
using AccountProgram::verifyRefused;
using AccountProgram::words;

/** All that is a secret here has this in it. */
const char Shibboleth[] = "shibb0leth";
const QByteArray Password = "pa55-Shibb0leth";
const QByteArray UsualFile = "orvmail-report.txt";

class TestAccountReport : public DaemonFixture<SendingWorld>
{
    Q_OBJECT

protected slots:
    bool begin() override;

private slots:
    void cleanup();

    void reportTellsOfAllParts();
    void nothingSecretIsInTheReport();
    void journalIsToldWithoutWhatOthersSay();
    void withoutADebugLogTheWayToOneIsTold();
    void storeThatCannotBeOpenedIsToldOf();
    void damagedMemoryIsToldAndLeftAlone();

    void personIsAskedBeforeItIsWritten();
    void personWhoSaysNoKeepsTheFolderAsItIs();
    void inAPipeNobodyIsAsked();
    void fileIsItsOwnersAlone();
    void onlyShownItIsWrittenNowhere();
    void fileThatIsThereIsLeftAlone();
    void fileThatIsThereIsReplacedOnRequest();
    void fileThatCannotBeWrittenIsNamed();
    void jsonHasTheReport();

private:
    /** A message of which everything is secret. */
    QMailMessage secretDraft(const QString &to) const;
    /** All that a person does, some of it against a server that answers oddly. */
    void liveThrough();
    static QByteArray shown() { return run(words("report --output -")).out; }
    static QByteArray written(const QByteArray &name = UsualFile)
    {
        QFile file(QString::fromUtf8(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString &name, const QByteArray &content)
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }

    std::unique_ptr<QTemporaryDir> m_folder;
};

bool TestAccountReport::begin()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QDir::setCurrent(m_folder->path());
    qputenv(Activesync::DebugVariable, "1");
    world().server.addArguments({QStringLiteral("--users"),
                                 QStringLiteral("alice:") + QString::fromUtf8(Password),
                                 QStringLiteral("bob:secret")});
    if (!world().server.start())
        return false;
    StoreFixture::Account settings = world().settings();
    settings.name = QStringLiteral("Shibb0leth Name");
    settings.email = QStringLiteral("shibb0leth.alice@shibb0leth-domain.example");
    settings.password = QString::fromUtf8(Password);
    world().account = StoreFixture::addAccount(settings);
    return world().startDaemon();
}

void TestAccountReport::cleanup()
{
    DaemonFixture::cleanup();
    qunsetenv(Activesync::DebugVariable);
    for (const char *name : {Activesync::DebugLogName, Activesync::FormerDebugLogName})
        QFile::remove(QMail::dataPath() + QLatin1Char('/') + QLatin1String(name));
    QDir::setCurrent(QDir::rootPath());
}

QMailMessage TestAccountReport::secretDraft(const QString &to) const
{
    QMailMessage message = world().draft(QStringLiteral("Shibb0leth subject"));
    message.setTo(QMailAddress(QStringLiteral("Shibb0leth Person"), to));
    message.setBody(SendingWorld::plainText(QStringLiteral("Shibb0leth body.\n")));
    return message;
}

void TestAccountReport::liveThrough()
{
    world().createFolder(QStringLiteral("Shibb0leth folder"));
    world().server.deliver(
        QStringLiteral("alice"), QStringLiteral("Inbox"),
        "From: Shibb0leth <from@shibb0leth.example>\r\nTo: shibb0leth.alice@shibb0leth.example\r\n"
        "Subject: Shibb0leth received\r\nMessage-ID: <shibb0leth@shibb0leth.example>\r\n\r\n"
        "A shibb0leth.\r\n");
    QCOMPARE(world().syncAndWait(), 200);
    const auto received = world().find(QStringLiteral("Shibb0leth received"));
    QCOMPARE(world().codeOf(world().proxy.downloadMessage(world().account.toULongLong(),
                                                          received.toULongLong(), QDBus::Block)),
             200);
    QCOMPARE(world().sendAndWait(world().add(secretDraft(QStringLiteral("bob@example.test")))),
             200);
    QCOMPARE(
        world().sendAndWait(world().add(secretDraft(QStringLiteral("shibb0leth@example.test")))),
        404);
    world().server.fault(
        {{QStringLiteral("kind"), QStringLiteral("http")},
         {QStringLiteral("status"), 451},
         {QStringLiteral("location"),
          QStringLiteral(
              "http://shibb0leth:Shibb0leth@shibb0leth.test/x?access_token=shibb0leth")}});
    QCOMPARE(world().syncAndWait(), 400);
    StoreFixture::Account wrong = world().settings();
    wrong.password = QStringLiteral("wrong-Shibb0leth");
    world().changeSettings(world().account, wrong);
    QCOMPARE(world().syncAndWait(), 401);
}

void TestAccountReport::reportTellsOfAllParts()
{
    world().deliver(3);
    QCOMPARE(world().syncAndWait(), 200);
    const QByteArray told = shown();
    for (const char *text : {"== Versions ==",
                             "orvmail-account: ",
                             "asdaemon: ",
                             ", the one that runs is ",
                             "liborvmail.so: ",
                             "Qt: 5.",
                             "QMF: built with ",
                             "system: ",
                             "== How the parts are found ==",
                             "message server (org.qt.messageserver): absent",
                             "daemon (com.tarvo.asdbus): running, ",
                             "mail store: ",
                             "asdaemon.db: ",
                             "ASDAEMON_DEBUG=1",
                             "== Status ==",
                             "\"state\": \"running\"",
                             "\"code\": 200",
                             "\"email\": \"(address 1)\"",
                             "\"server\": \"(server 1)\"",
                             "\"push\": false",
                             ": 3 messages, 3 unread",
                             "== The daemon's journal ==",
                             "== The daemon's debug log ==",
                             "asdaemon.eas: Sync: asking",
                             "asdaemon.requests: "})
        QVERIFY2(told.contains(text), (text + (": " + told)).constData());
    for (const char *text : {"not found", "not there"})
        QVERIFY2(!told.contains(QByteArray("liborvmail.so: ") + text), told.constData());
}

void TestAccountReport::nothingSecretIsInTheReport()
{
    liveThrough();
    if (QTest::currentTestFailed())
        return;
    const QByteArray told = shown();
    // It has what is worth knowing of all that.
    for (const char *text : {"SendMail: ", "refuses the user name or the password",
                             "\"state\": \"failed\"", "redirects in a circle", ": 1 messages"})
        QVERIFY2(told.contains(text), (text + (": " + told)).constData());
    const QByteArray device = Accounts::deviceId().toUtf8();
    QVERIFY(!device.isEmpty());
    const QByteArray login = ("alice:" + Password).toBase64().left(20);
    for (const QByteArray &secret :
         {QByteArray(Shibboleth), device.toLower(), login.toLower(), QByteArray("alice"),
          QByteArray("bob@"), QByteArray("127.0.0.1"), QByteArray("@example")})
        QVERIFY2(!told.toLower().contains(secret), (secret + ": " + told).constData());
    // What the daemon has logged has neither contents nor passwords, with nothing taken out.
    const QByteArray log = written(QFile::encodeName(QMail::dataPath() + QLatin1Char('/'))
                                   + QByteArray(Activesync::DebugLogName));
    QVERIFY(log.contains("asdaemon.eas: SendMail"));
    for (const QByteArray &secret : {QByteArray(Shibboleth), device.toLower(), login.toLower()})
        QVERIFY2(!log.toLower().contains(secret), (secret + ": " + log).constData());
}

void TestAccountReport::journalIsToldWithoutWhatOthersSay()
{
    const QByteArray path = qgetenv("PATH");
    write(
        QStringLiteral("journalctl"),
        "#!/bin/sh\ncat <<'END'\n"
        "2026-11-22T10:00:00+0000 systemd[7]: Started asdaemon.service - ActiveSync daemon.\n"
        "2026-11-22T10:00:01+0000 asdaemon[8]: asdaemon: account 1 (a@shibb0leth.test) is served\n"
        "2026-11-22T10:00:02+0000 asdaemon[8]: query of shibb0leth\n"
        "2026-11-22T10:00:03+0000 asdaemon[8]: asdaemon.sync: account 1 fetches\n"
        "2026-11-22T10:00:04+0000 dbus-daemon[9]: asdaemon: account 2 is served\nEND\n");
    QFile::setPermissions(QStringLiteral("journalctl"), QFile::Permissions(0x7700));
    qputenv("PATH", QFile::encodeName(m_folder->path()) + ':' + path);
    const QByteArray told = shown();
    qputenv("PATH", path);
    for (const char *line :
         {"(left out: 1 that the daemon has not said itself)\n",
          "systemd[7]: Started asdaemon.service - ActiveSync daemon.\n",
          "asdaemon: account 1 ((address 2)) is served\n", "asdaemon.sync: account 1 fetches\n",
          "dbus-daemon[9]: asdaemon: account 2 is served\n"})
        QVERIFY2(told.contains(line), told.constData());
    QVERIFY2(!told.toLower().contains(Shibboleth), told.constData());
}

void TestAccountReport::withoutADebugLogTheWayToOneIsTold()
{
    QCOMPARE(world().endDaemon(), 0);
    QFile::remove(QMail::dataPath() + QLatin1Char('/') + QLatin1String(Activesync::DebugLogName));
    qunsetenv(Activesync::DebugVariable);
    QVERIFY(world().startDaemon());
    QCOMPARE(world().syncAndWait(), 200);
    const QByteArray told = shown();
    QVERIFY2(
        told.contains("(none was kept; ASDAEMON_DEBUG=1 in the daemon's environment keeps one)"),
        told.constData());
    QVERIFY2(told.contains("ASDAEMON_DEBUG=(not set)"), told.constData());
}

void TestAccountReport::storeThatCannotBeOpenedIsToldOf()
{
    write(QStringLiteral("store"), "This is no folder.\n");
    const Run told =
        run(words("report --output -"), QByteArray(), m_folder->filePath(QStringLiteral("store")));
    QCOMPARE(told.exit, 0);
    QVERIFY2(told.out.contains("the mail store's folder "), told.out.constData());
    QVERIFY2(told.out.contains("== The daemon's journal =="), told.out.constData());
}

void TestAccountReport::damagedMemoryIsToldAndLeftAlone()
{
    const QByteArray content = QByteArray("this is no database, is it? ").repeated(1000);
    QFile file(Store::SyncStateDb::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    shown();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    QVERIFY(file.remove());
}

void TestAccountReport::personIsAskedBeforeItIsWritten()
{
    Terminal terminal(Program, words("report"));
    QVERIFY2(terminal.waitFor("== The daemon's debug log =="), terminal.screen().constData());
    QVERIFY2(terminal.waitFor("Write this report to orvmail-report.txt?"),
             terminal.screen().constData());
    QVERIFY(!QFile::exists(QString::fromUtf8(UsualFile)));
    terminal.type("yes");
    QCOMPARE(terminal.finish(), 0);
    QVERIFY2(terminal.screen().contains("The report is in orvmail-report.txt. Look through it"),
             terminal.screen().constData());
    QVERIFY(written().startsWith("A report by \"orvmail-account report\""));
}

void TestAccountReport::personWhoSaysNoKeepsTheFolderAsItIs()
{
    Terminal terminal(Program, words("report"));
    QVERIFY(terminal.waitFor("Write this report to"));
    terminal.type("");
    QCOMPARE(terminal.finish(), 1);
    QVERIFY(terminal.screen().contains("nothing was written"));
    QVERIFY(QDir().entryList(QDir::Files).isEmpty());
}

void TestAccountReport::inAPipeNobodyIsAsked()
{
    const Run told = run(words("report"));
    QCOMPARE(told.exit, 0);
    QCOMPARE(told.err, QByteArray());
    QVERIFY(told.out.contains("== Status =="));
    QVERIFY(written().contains("== Status =="));
    Terminal terminal(Program, words("report --yes --output other.txt"));
    QCOMPARE(terminal.finish(), 0);
    QVERIFY(written("other.txt").contains("== Status =="));
}

void TestAccountReport::fileIsItsOwnersAlone()
{
    QCOMPARE(run(words("report")).exit, 0);
    QVERIFY(!(QFile::permissions(QString::fromUtf8(UsualFile)) & QFile::Permissions(0x0077)));
}

void TestAccountReport::onlyShownItIsWrittenNowhere()
{
    QVERIFY(shown().contains("== Status =="));
    QVERIFY(QDir().entryList(QDir::Files).isEmpty());
}

void TestAccountReport::fileThatIsThereIsLeftAlone()
{
    write(QString::fromUtf8(UsualFile), "Mine.\n");
    for (const char *arguments : {"report", "report --yes"}) {
        verifyRefused(run(words(arguments)), "there is a file orvmail-report.txt already");
        QCOMPARE(written(), QByteArray("Mine.\n"));
    }
    Terminal terminal(Program, words("report"));
    QVERIFY2(terminal.waitFor("There is a file orvmail-report.txt already. Replace it"),
             terminal.screen().constData());
    terminal.type("no");
    QCOMPARE(terminal.finish(), 1);
    QCOMPARE(written(), QByteArray("Mine.\n"));
}

void TestAccountReport::fileThatIsThereIsReplacedOnRequest()
{
    write(QString::fromUtf8(UsualFile), QByteArray(200000, 'x'));
    QCOMPARE(run(words("report --overwrite")).exit, 0);
    QVERIFY(written().contains("== Status ==") && !written().contains("xxxx"));
    write(QString::fromUtf8(UsualFile), "Mine.\n");
    Terminal terminal(Program, words("report"));
    QVERIFY(terminal.waitFor("Replace it"));
    terminal.type("yes");
    QCOMPARE(terminal.finish(), 0);
    QVERIFY(written().contains("== Status =="));
}

void TestAccountReport::fileThatCannotBeWrittenIsNamed()
{
    verifyRefused(run(words("report --output none/such.txt")), "none/such.txt cannot be written");
}

void TestAccountReport::jsonHasTheReport()
{
    const QJsonObject told = run(words("report --json")).json().object();
    QCOMPARE(told[QStringLiteral("file")].toString(), QString::fromUtf8(UsualFile));
    QCOMPARE(told[QStringLiteral("report")].toString().toUtf8(), written());
    QCOMPARE(run(words("report --json --output -")).json().object()[QStringLiteral("file")],
             QJsonValue(QString()));
}

QTEST_GUILESS_MAIN(TestAccountReport)
#include "tst_accountreport.moc"
