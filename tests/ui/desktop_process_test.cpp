// The desktop program as a process: one copy per user, an orderly end on a
// close request that saves the settings, and its options.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include <sys/stat.h>

namespace {

// Starts the built desktop program as a child process and judges it from outside: by its exit
// code, its output and the files it leaves. init() points the XDG folders into a temporary
// directory and Start() launches the program with that environment, so the user's own settings
// stay out of it. Runs that open a window are given time to come up and are then ended by a
// signal, while bad options and a second copy must end by themselves.
const QString kProgram = QStringLiteral(KORVANE_BINARY_DIR "/src/ui/korvane");

}  // namespace

// Qt Test runs the slots in the order declared, and all share one temporary directory. The
// one-copy test has to stay ahead of the others that close the program normally, because it
// expects no settings file to exist yet. The chip table written by the bad-line test remains for
// the tests after it.
class DesktopProcessTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and each data row, so it must cope with folders that already exist;
  // mkpath does.
  void init() {
    QVERIFY(dir_.isValid());
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    environment_.insert(QStringLiteral("XDG_STATE_HOME"), dir_.filePath(QStringLiteral("state")));
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QDir().mkpath(dir_.filePath(QStringLiteral("runtime")));
    // The XDG rules want the runtime folder open to its owner only.
    QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  void OneCopyPerUserAndSettingsSavedOnClose() {
    QProcess first;
    Start(first, {QStringLiteral("--programmer"), QStringLiteral("sim")});
    // The first copy holds the lock once its window is up; give it time.
    QTest::qWait(1500);
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    Start(second, {QStringLiteral("--programmer"), QStringLiteral("sim")});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 255);
    const QString store = dir_.filePath(QStringLiteral("config/Talvik/Korvane/CFGDATA"));
    // The first copy saves only when it closes and is still running, so a file here could come
    // only from the second.
    QVERIFY2(!QFile::exists(store), "the second copy touched the settings");

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(10000));
    // Death by an unhandled SIGTERM would be reported as CrashExit; NormalExit shows that the
    // program caught the signal and shut down itself.
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(QFileInfo(store).size(), 538);
  }

  // The user's chip table is read as korvane-cli reads it: a bad line is told
  // with its number, and the window opens on the other tables.
  void ABadLineOfTheUsersChipTableIsToldAndTheWindowOpens() {
    const QString table = dir_.filePath(QStringLiteral("config/Talvik/Korvane/chips.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(table).path()));
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\"MINE\";\"UOC\";3;65536;65536;9216;0;0;1;2;3;0;1\r\nnot a record at all\r\n");
    file.close();
    QProcess process;
    Start(process, {QStringLiteral("--programmer"), QStringLiteral("sim")});
    QTest::qWait(1500);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QString said = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("korvane: ") + table +
                           QStringLiteral(": line 2 is not a chip record; it is left out.\n")),
             qPrintable(said));
  }

  // A chip table that is a FIFO is refused before it is opened: the start
  // never waits for a writer. The fatal box that follows is left to the kill.
  void AChipTableThatIsAFifoIsRefusedAtOnce() {
    const QByteArray fifo = dir_.filePath(QStringLiteral("chips.fifo")).toLocal8Bit();
    // Nothing opens the writing end, so a plain open for reading would block. The program would
    // then print nothing, the wait below would time out and the final check would fail.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QProcess process;
    Start(process, {QStringLiteral("--programmer"), QStringLiteral("sim"), QStringLiteral("--chipdb"),
                    QString::fromLocal8Bit(fifo)});
    // waitForReadyRead() reports only on the current read channel, which is standard output unless
    // changed.
    process.setReadChannel(QProcess::StandardError);
    QString said;
    // Stops at the first complete line, or after ten seconds without output.
    while (!said.contains(QLatin1Char('\n')) && process.waitForReadyRead(10000))
      said += QString::fromUtf8(process.readAllStandardError());
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(10000);
    QVERIFY2(said.contains(QStringLiteral("chips.fifo: a named pipe (FIFO), not a regular file")),
             qPrintable(said));
  }

  // KORVANE_LOG names the log file as --log does; -vv adds the exchanges.
  void TheLogFileNamedInTheEnvironmentGetsTheRunAtItsLevel() {
    const QString log = dir_.filePath(QStringLiteral("korvane.log"));
    QProcess process;
    // Start() would set the shared environment, so this run gets a copy with the log variable
    // added.
    process.setProcessEnvironment([&] {
      QProcessEnvironment environment = environment_;
      environment.insert(QStringLiteral("KORVANE_LOG"), log);
      return environment;
    }());
    process.start(kProgram, {QStringLiteral("--programmer"), QStringLiteral("sim"), QStringLiteral("-vv")});
    QVERIFY(process.waitForStarted());
    QTest::qWait(1500);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QFile file(log);
    // Read only after the process has ended, when the log is complete.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral(" korvane 3.1, run as: --programmer sim -vv\n")), qPrintable(text));
    // The expected texts begin with a blank: whatever precedes the message on its line is not
    // compared.
    QVERIFY2(
        text.contains(QStringLiteral(" 0x90 info, reply: version 1, buffer 2400 bytes: ack 0xB0 after ")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" Programmer 00000001: firmware version 1, buffer 2400 bytes\n")),
             qPrintable(text));
  }

  // Each row is one run of Options(): arguments, exit status, and a piece of text the output must
  // contain.
  void Options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: korvane";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "korvane 3.1\n";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 64 << "unknown option";
    QTest::newRow("missing value") << QStringList{"--programmer"} << 64 << "needs a value";
    QTest::newRow("missing log file") << QStringList{"--log"} << 64 << "option --log needs a value";
    QTest::newRow("unknown port") << QStringList{"--programmer", "serial"} << 64 << "serial";
  }
  void Options() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess process;
    Start(process, arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), exitCode);
    // Both streams are joined, so a row does not say which one carries its text.
    const QString said = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(said.contains(output), qPrintable(said));
  }

 private:
  void Start(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(environment_);
    process.start(kProgram, arguments);
    // A failure here returns from Start() only; the calling test carries on and fails at its own
    // checks.
    QVERIFY(process.waitForStarted());
  }

  QTemporaryDir dir_;
  QProcessEnvironment environment_;
};

// Only the child process has a window, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(DesktopProcessTest)
#include "desktop_process_test.moc"
