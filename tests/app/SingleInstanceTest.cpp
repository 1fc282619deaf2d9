/*
 * Exercises SingleInstance, which lets one app run per profile folder: the first launch takes a
 * lock file in the profile and listens under a server name derived from the profile, while later
 * launches find the lock held, read the holder's process id and ask it to raise its window.
 * Retries and deadlines run on a VirtualScheduler, so timing depends only on how far a test moves
 * the clock. The cases cover repeated launches, release when the instance is destroyed, separate
 * profiles, a stale lock from an ended process, and a holder that never answers.
 */
#include "app/SingleInstance.h"
#include "platform/VirtualScheduler.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

class SingleInstanceTest : public testing::Test {
protected:
    SingleInstanceTest() {
        // Set in the constructor, before any SingleInstance in the test body exists, so every
        // instance and server name in the test sees this test's own runtime folder.
        ensureCoreApplication();
        // The sockets go into a runtime folder of the test's own.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }

    // Asks the app holding `folder` to raise its window and runs until the answer, moving the
    // clock by `step` each turn.
    std::optional<bool> askToRaise(SingleInstance& launch, std::chrono::milliseconds step = 0ms) {
        // The answer comes through handedOver, possibly only after several event-loop turns; if
        // none has come when runEventsUntil returns, the optional stays empty.
        std::optional<bool> answered;
        QObject::connect(&launch, &SingleInstance::handedOver,
                         [&](bool value) { answered = value; });
        launch.askToRaise();
        runEventsUntil(
            [&] {
                // Each turn first runs timers already due, then moves the clock by `step`; with
                // the default 0ms the clock never moves, so only work already due can run.
                clock.runDue();
                if (step > 0ms) {
                    clock.advance(step);
                }
            },
            [&] { return answered.has_value(); });
        return answered;
    }

    QTemporaryDir runtime;
    QTemporaryDir dir;
    // The profile path does not exist yet; tests that need the folder before claiming create it
    // with mkpath.
    QString profile = dir.filePath(QStringLiteral("phone"));
    VirtualScheduler clock;
};

TEST_F(SingleInstanceTest, SecondLaunchRaisesTheRunningAppAndEnds) {
    SingleInstance running(profile, clock);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    QSignalSpy raised(&running, &SingleInstance::raiseRequested);
    EXPECT_TRUE(QFile::exists(QDir(profile).filePath(SingleInstance::lockFileName)));

    SingleInstance second(profile, clock);
    ASSERT_EQ(second.claim(), SingleInstance::Claim::Held);
    // The second launch runs in this same test process, so the holder's id it reads is this
    // process's own id.
    EXPECT_EQ(second.holderProcessId(), QCoreApplication::applicationPid());
    EXPECT_EQ(askToRaise(second), std::optional<bool>(true));
    EXPECT_EQ(raised.count(), 1);

    // A third launch is answered as well.
    SingleInstance third(profile, clock);
    ASSERT_EQ(third.claim(), SingleInstance::Claim::Held);
    EXPECT_EQ(askToRaise(third), std::optional<bool>(true));
    // The running instance keeps answering after its first hand-over; each asking launch adds one
    // raise request.
    EXPECT_EQ(raised.count(), 2);
}

TEST_F(SingleInstanceTest, TheProfileIsFreeAgainOnceTheAppEnds) {
    {
        SingleInstance running(profile, clock);
        ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    }
    // Leaving the block destroyed the first instance, which must release the lock, or this claim
    // would report Held.
    SingleInstance next(profile, clock);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
}

TEST_F(SingleInstanceTest, AnotherProfileOpensNormally) {
    SingleInstance running(profile, clock);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    SingleInstance other(dir.filePath(QStringLiteral("other phone")), clock);
    // The second profile name contains a space; its server name must differ from the first
    // profile's so both listeners can exist at once.
    EXPECT_EQ(other.claim(), SingleInstance::Claim::First);
    EXPECT_NE(SingleInstance::serverName(profile),
              SingleInstance::serverName(dir.filePath(QStringLiteral("other phone"))));
}

TEST_F(SingleInstanceTest, ALockLeftByAProcessThatIsGoneIsTakenOver) {
    // The lock file of an app that crashed: its process has ended.
    QProcess ended;
    // The shell prints its own process id and exits, which yields the id of a process that has
    // already ended.
    ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(ended.waitForFinished());
    const qint64 gonePid = ended.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(gonePid, 0);
    QDir().mkpath(profile);
    QFile stale(QDir(profile).filePath(SingleInstance::lockFileName));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The stale lock holds the ended pid, an application name and this machine's host name on
    // separate lines, so it points at this machine and a process that is gone.
    stale.write(QByteArray::number(gonePid) + "\nkestrova\n" +
                QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    // ... and the socket it left behind.
    QFile socketLeft(SingleInstance::serverName(profile));
    // An ordinary file at the server's path plays the leftover socket; the claim has to get past
    // it for the later raise request to be answered.
    ASSERT_TRUE(socketLeft.open(QIODevice::WriteOnly));
    socketLeft.close();

    SingleInstance running(profile, clock);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    SingleInstance second(profile, clock);
    ASSERT_EQ(second.claim(), SingleInstance::Claim::Held);
    EXPECT_EQ(askToRaise(second), std::optional<bool>(true));
}

TEST_F(SingleInstanceTest, AHolderThatNeverAnswersEndsTheLaunchAtTheDeadline) {
    // Something holds the lock but listens nowhere (an app stuck while starting).
    QDir().mkpath(profile);
    QLockFile held(QDir(profile).filePath(SingleInstance::lockFileName));
    // A bare QLockFile holds the lock with no server behind it, so the second launch's requests
    // find nobody listening.
    ASSERT_TRUE(held.tryLock(0));

    SingleInstance second(profile, clock);
    ASSERT_EQ(second.claim(), SingleInstance::Claim::Held);
    std::optional<bool> answered;
    QObject::connect(&second, &SingleInstance::handedOver, [&](bool value) { answered = value; });
    second.askToRaise();
    // It keeps trying until the deadline ...
    for (auto passed = 0ms; passed < SingleInstance::answerDeadline - 200ms;
         passed += SingleInstance::retryInterval) {
        // Steps of retryInterval up to 200ms short of answerDeadline keep the launch retrying
        // without reaching the deadline; the further 400ms below crosses it.
        clock.advance(SingleInstance::retryInterval);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(answered.has_value());
    // ... and then gives up.
    clock.advance(400ms);
    QCoreApplication::processEvents();
    // false means the hand-over failed, unlike the empty optional before the deadline, which means
    // no answer yet.
    EXPECT_EQ(answered, std::optional<bool>(false));
}

} // namespace
