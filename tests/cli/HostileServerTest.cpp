// kestrova-cli against a server that answers the sign-in and then misbehaves: whatever it sends,
// the command ends, says what happened and exits 1.

#include "tests/cli/CliRun.h"

#include <QProcess>

namespace {

// The impostor server of hostile_server.py in one of its modes, on a port of its own.
class HostileServer {
public:
    explicit HostileServer(const QString& mode) {
        process_.start(QStringLiteral("python3"), {QStringLiteral(KESTROVA_HOSTILE_SERVER), mode});
        if (process_.waitForReadyRead(30000)) {
            port_ = process_.readLine().trimmed().toInt();
        }
    }
    ~HostileServer() {
        process_.kill();
        process_.waitForFinished();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    bool started() const { return port_ > 0; }

private:
    QProcess process_;
    int port_ = 0;
};

class HostileServerTest : public CliProfile {
protected:
    // Signs up at a server that behaves, so that the profile holds a signed-in user.
    void signUp() {
        HostileServer polite(QStringLiteral("polite"));
        ASSERT_TRUE(polite.started());
        QFile password(folder.filePath(QStringLiteral("password")));
        ASSERT_TRUE(password.open(QIODevice::WriteOnly));
        password.write("correct horse battery\n");
        password.close();
        const CliResult signup = run({QStringLiteral("--backend"), polite.url(),
                                      QStringLiteral("signup"), QStringLiteral("anna@example.com"),
                                      QStringLiteral("--password-file"), password.fileName()});
        ASSERT_EQ(signup.exitCode, 0) << signup.err.constData();
    }
};

TEST_F(HostileServerTest, SyncAgainstAPoliteServerSucceeds) {
    signUp();
    HostileServer polite(QStringLiteral("polite"));
    ASSERT_TRUE(polite.started());
    const CliResult sync = run({QStringLiteral("--backend"), polite.url(), QStringLiteral("sync"),
                                QStringLiteral("--seconds"), QStringLiteral("1")});
    EXPECT_EQ(sync.exitCode, 0) << sync.err.constData();
}

TEST_F(HostileServerTest, SyncEndsAndSaysWhatTheServerDid) {
    signUp();
    struct Case {
        const char* mode;
        const char* says;
    };
    const QList<Case> cases{
        {"garbage", "too large"},   {"line", "too large"},
        {"datalines", "too large"}, {"flood", "too large"},
        {"hugebody", "too large"},  {"silence", "no answer from the server"},
        {"status500", "HTTP 500"},  {"nonjson", "malformed"},
        {"redirect", "malformed"},  {"trickle", "no whole event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        HostileServer server(QString::fromLatin1(c.mode));
        ASSERT_TRUE(server.started());
        const CliResult sync =
            run({QStringLiteral("--backend"), server.url(), QStringLiteral("sync"),
                 QStringLiteral("--seconds"), QStringLiteral("1")});
        EXPECT_EQ(sync.exitCode, 1) << sync.err.constData();
        EXPECT_TRUE(sync.err.contains(c.says)) << sync.err.constData();
        // Only a write that did not go out is called unsent: sync writes nothing.
        EXPECT_FALSE(sync.err.contains("not sent")) << sync.err.constData();
    }
}

} // namespace
