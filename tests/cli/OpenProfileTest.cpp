#include "tests/cli/CliRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QSysInfo>

// The app holds "kestrova.lock" in its profile while it runs; the CLI leaves such a profile
// alone, since the app's next save would overwrite what it changed.
class OpenProfile : public CliProfile {};

TEST_F(OpenProfile, TheCliRefusesAProfileTheAppHasOpenAndWorksOnceItIsClosed) {
    QLockFile app(QDir(folder.path()).filePath(QStringLiteral("kestrova.lock")));
    ASSERT_TRUE(app.tryLock(0));

    const CliResult refused = run({"add", "Milk"});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(refused.err.contains("open in the Kestrova app")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QByteArray::number(QCoreApplication::applicationPid())))
        << refused.err.toStdString();

    app.unlock();
    EXPECT_EQ(run({"add", "Milk"}).exitCode, 0);
    EXPECT_TRUE(run({"dump"}).out.contains("Milk"));
}

TEST_F(OpenProfile, ALockLeftByAnAppThatIsGoneDoesNotStopTheCli) {
    QFile stale(QDir(folder.path()).filePath(QStringLiteral("kestrova.lock")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // A process id that no running process has (above the kernel's limit).
    stale.write("99999999\nKestrova\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_EQ(run({"add", "Milk"}).exitCode, 0);
}
