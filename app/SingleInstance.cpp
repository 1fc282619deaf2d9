/*
 * Keeps a second app from running on the same profile folder. claim creates the folder and takes
 * its lock file without waiting; when it wins, it listens on a local socket named by serverName
 * and answers each "raise" line with "raised" and the raiseRequested signal. A launch that finds
 * the lock held calls askToRaise, which connects to the same name and sends "raise". It emits
 * handedOver(true) on the answer, retries through the Scheduler after socket errors, and reports
 * handedOver(false) at a retry past the deadline. runningApp and holderProcessId read the process
 * id stored in the lock file.
 */
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace {
// Both sides compare whole lines including the newline, so a request or an answer only counts once
// its full line has arrived.
const QByteArray raiseRequest = "raise\n";
const QByteArray raisedAnswer = "raised\n";
} // namespace

SingleInstance::SingleInstance(QString profileFolder, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , profileFolder_(QDir(profileFolder).absolutePath())
    , scheduler_(scheduler) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
    }
}

// The holder and every later launch derive the name from the absolute path, so two spellings of
// the same folder give one name; 24 hex digits of the SHA-256 keep it short.
QString SingleInstance::serverName(const QString& profileFolder) {
    const QByteArray hash = QCryptographicHash::hash(QDir(profileFolder).absolutePath().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(24);
    const QString name = QStringLiteral("kestrova-") + QString::fromLatin1(hash);
    // Without a runtime folder of the session Qt places a bare name in the temporary folder.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return name;
    }
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

SingleInstance::Claim SingleInstance::claim() {
    // The folder must exist before the lock file can be written in it, as on a fresh profile.
    if (!QDir().mkpath(profileFolder_)) {
        error_ = QStringLiteral("cannot create the profile folder %1").arg(profileFolder_);
        return Claim::Failed;
    }
    lock_ = std::make_unique<QLockFile>(QDir(profileFolder_).filePath(lockFileName));
    // A lock is stale only when its process is gone; a running app keeps it however long it runs.
    lock_->setStaleLockTime(0);
    // tryLock(0) does not wait. LockFailedError means a live process holds the lock; any other
    // error, such as missing permissions, means the file itself cannot be written.
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            return Claim::Held;
        }
        error_ = QStringLiteral("cannot write the lock file %1").arg(lock_->fileName());
        return Claim::Failed;
    }
    server_ = new QLocalServer(this);
    // UserAccessOption limits who may connect to the user running this app.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(profileFolder_);
    // We hold the lock, so a socket left at this name belongs to an app that is gone.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        // The profile is still ours; later launches then find nobody to raise and say so.
        qWarning("kestrova: cannot listen on %s: %s", qPrintable(name),
                 qPrintable(server_->errorString()));
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Claim::First;
}

void SingleInstance::acceptConnections() {
    // Takes every pending connection at once; each socket deletes itself when its peer
    // disconnects.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line waits for more data, but more than 64 bytes without a newline ends
            // the connection, so the unread data stays bounded.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                }
                return;
            }
            // Any other line is ignored; either way the connection is closed after the first
            // complete line.
            if (socket->readLine(64) == raiseRequest) {
                Q_EMIT raiseRequested();
                socket->write(raisedAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::askToRaise() {
    // The deadline is fixed once from the scheduler's clock, so every retry counts against the
    // same 3000 ms.
    deadline_ = scheduler_.now() + answerDeadline;
    tryToReach();
}

void SingleInstance::tryToReach() {
    if (finished_) {
        return;
    }
    if (scheduler_.now() >= deadline_) {
        finished_ = true;
        Q_EMIT handedOver(false);
        return;
    }
    // Only one attempt's socket exists at a time; after an error client_ is already null and that
    // socket is deleted later instead.
    delete client_;
    client_ = new QLocalSocket(this);
    QLocalSocket* socket = client_;
    connect(socket, &QLocalSocket::connected, this, [socket] { socket->write(raiseRequest); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!finished_ && socket->canReadLine() && socket->readLine(64) == raisedAnswer) {
            finished_ = true;
            Q_EMIT handedOver(true);
        }
    });
    // Not listening yet (the app is starting) or gone without an answer: try again shortly.
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        // An error from an older socket, or one after the outcome was reported, must not start a
        // second chain of retries.
        if (socket != client_ || finished_) {
            return;
        }
        client_ = nullptr;
        socket->deleteLater();
        // The QPointer turns a retry that fires after this object is gone into nothing.
        scheduler_.onMainAfter(retryInterval, [self = QPointer(this)] {
            if (self) {
                self->tryToReach();
            }
        });
    });
    socket->connectToServer(serverName(profileFolder_));
}

qint64 SingleInstance::holderProcessId() const {
    qint64 pid = 0;
    QString hostname;
    QString appname;
    // Reads the process id that the holder wrote into the lock file; 0 when claim never made a
    // lock or its info cannot be read.
    return lock_ && lock_->getLockInfo(&pid, &hostname, &appname) ? pid : 0;
}

std::optional<qint64> SingleInstance::runningApp(const QString& profileFolder) {
    const QString file = QDir(profileFolder).filePath(lockFileName);
    if (!QFileInfo::exists(file)) {
        return std::nullopt;
    }
    // With stale time 0 the probe only succeeds when no live process holds the file; it is then
    // released at once and no app is reported.
    QLockFile probe(file);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return std::nullopt;
    }
    // Errors other than a held lock are reported as no running app.
    if (probe.error() != QLockFile::LockFailedError) {
        return std::nullopt;
    }
    qint64 pid = 0;
    QString hostname;
    QString appname;
    // pid stays 0 when the lock info cannot be read.
    probe.getLockInfo(&pid, &hostname, &appname);
    return pid;
}
