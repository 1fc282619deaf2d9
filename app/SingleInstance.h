#pragma once

#include "platform/Scheduler.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running app per profile, so that two stores never work on the same files. The first launch
// holds "kestrova.lock" in the profile folder for as long as it runs (a lock left by a process
// that is gone is taken over) and listens on a local socket named after the profile (a hash of its
// path, in the user's runtime folder). A later launch on the same profile finds the lock held,
// asks the running app over that socket to bring its window to the front, and ends.
//
//   SingleInstance instance(profile.folder(), scheduler);
//   if (instance.claim() == SingleInstance::Claim::Held) { instance.askToRaise(); ... }
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,  // this process holds the profile now and answers later launches
        Held,   // another running app holds it
        Failed, // the lock file cannot be written (see error())
    };
    static inline const QString lockFileName = QStringLiteral("kestrova.lock");
    // How long a later launch keeps trying to reach the running app (it may be starting up).
    static constexpr std::chrono::milliseconds answerDeadline{3000};
    static constexpr std::chrono::milliseconds retryInterval{100};

    SingleInstance(QString profileFolder, Scheduler& scheduler, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // For a launch whose claim found the profile held: asks the running app to raise its window.
    // `handedOver(true)` once it answered; `handedOver(false)` when it did not within the deadline.
    void askToRaise();

    QString error() const { return error_; }
    // The process id written in the lock file by the app that holds it, 0 when unknown.
    qint64 holderProcessId() const;

    static QString serverName(const QString& profileFolder);
    // The process id of the app that has the profile open, if one runs (the CLI refuses to work
    // on such a profile: the app's next save would overwrite what it changed).
    static std::optional<qint64> runningApp(const QString& profileFolder);

Q_SIGNALS:
    // A later launch asked for the window (the running app brings it to the front).
    void raiseRequested();
    void handedOver(bool answered);

private:
    void acceptConnections();
    void tryToReach();

    QString profileFolder_;
    Scheduler& scheduler_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    QLocalSocket* client_ = nullptr;
    Scheduler::Clock::time_point deadline_;
    bool finished_ = false;
    QString error_;
};
