#pragma once

#include "platform/InMemoryDatabase.h"
#include "platform/Scheduler.h"
#include "platform/VirtualScheduler.h"

#include <QHash>
#include <QRandomGenerator>

#include <memory>

// One phone's view of the shared virtual clock: its wall clock runs `offset` ahead (or behind),
// and the tasks it posted die with the phone when it is killed.
class PhoneClock final : public Scheduler {
public:
    PhoneClock(VirtualScheduler& base, std::chrono::milliseconds offset)
        : base_(base)
        , offset_(offset) {}

    void onMain(Task task) override { base_.onMain(guard(std::move(task))); }
    void onMainAfter(std::chrono::milliseconds delay, Task task) override {
        base_.onMainAfter(delay, guard(std::move(task)));
    }
    void inBackground(Task task) override { base_.inBackground(guard(std::move(task))); }
    void inBackgroundAfter(std::chrono::milliseconds delay, Task task) override {
        base_.inBackgroundAfter(delay, guard(std::move(task)));
    }
    Clock::time_point now() const override { return base_.now() + offset_; }

    // Every task posted so far never runs: the process is gone.
    void kill() { *alive_ = false, alive_ = std::make_shared<bool>(true); }

private:
    Task guard(Task task) const {
        return [alive = alive_, task = std::move(task)] {
            if (*alive) {
                task();
            }
        };
    }

    VirtualScheduler& base_;
    std::chrono::milliseconds offset_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One phone's connection to the shared in-memory tree: requests keep their order and arrive
// after a delay; offline, writes are lost (as a client whose server does not answer loses them),
// reads fail and watchers hear nothing until the phone is back, when they hear the current
// value again (sometimes twice, as after a flaky reconnect). Killing the phone loses what it had
// not sent yet.
class SimulatedLink final : public RealtimeDatabase {
public:
    SimulatedLink(InMemoryDatabase& tree, VirtualScheduler& clock, QRandomGenerator& random)
        : tree_(tree)
        , clock_(clock)
        , random_(random) {}

    QString newKey() override { return tree_.newKey(); }
    void setValue(const QString& path, const QVariant& value) override {
        count(path);
        send([this, path, value] { tree_.setValue(path, value); });
    }
    void removeValue(const QString& path) override {
        count(path);
        send([this, path] { tree_.removeValue(path); });
    }
    void setValue(const QString& path, const QVariant& value, WriteCompletion done) override {
        count(path);
        acknowledged(done, [=, this](WriteCompletion answer) {
            tree_.setValue(path, value, std::move(answer));
        });
    }
    void updateChildren(const QString& path, const QVariantMap& children,
                        WriteCompletion done) override {
        count(path);
        acknowledged(done, [=, this](WriteCompletion answer) {
            tree_.updateChildren(path, children, std::move(answer));
        });
    }
    void setValueIfUnchanged(const QString& path, const QVariant& value, const QString& version,
                             WriteCompletion done) override {
        count(path);
        acknowledged(done, [=, this](WriteCompletion answer) {
            tree_.setValueIfUnchanged(path, value, version, std::move(answer));
        });
    }
    void readVersioned(const QString& path, VersionedReadCompletion completion) override {
        if (!online_) {
            clock_.onMain(guard([completion] { completion(offline(), {}, {}); }));
            return;
        }
        send([this, path, completion] {
            tree_.readVersioned(path, [this, completion, life = life_](
                                          const std::optional<Failure>& e,
                                          const DatabaseSnapshot& s, const QString& version) {
                if (*life) {
                    completion(online_ ? e : std::optional(offline()), s, version);
                }
            });
        });
    }
    void readOnce(const QString& path, ReadCompletion completion) override {
        if (!online_) {
            clock_.onMain(guard([completion] { completion(offline(), {}); }));
            return;
        }
        send([this, path, completion] {
            tree_.readOnce(path, [this, completion, life = life_](const std::optional<Failure>& e,
                                                                  const DatabaseSnapshot& s) {
                if (*life) {
                    completion(online_ ? e : std::optional(offline()), s);
                }
            });
        });
    }
    void watch(const QString& path, WatchCallback callback) override {
        auto& slot = watchers_[path];
        const bool fresh = !slot;
        if (fresh) {
            slot = std::make_shared<QList<WatchCallback>>();
            tree_.watch(path, [this, life = life_, slot](const DatabaseSnapshot& value) {
                if (*life && online_) {
                    for (const WatchCallback& each : QList<WatchCallback>(*slot)) {
                        each(value);
                    }
                }
            });
        }
        slot->append(callback);
        if (!fresh && online_) {
            // The tree delivers the current value to its own watcher only: this one hears it too.
            tree_.readOnce(path, [callback, life = life_, this](const std::optional<Failure>&,
                                                                const DatabaseSnapshot& value) {
                if (*life && online_) {
                    callback(value);
                }
            });
        }
    }
    void removeAllWatchers(const QString& path) override {
        if (auto slot = watchers_.value(path)) {
            slot->clear();
        }
    }

    bool online() const { return online_; }
    void setOnline(bool online) {
        if (online == online_) {
            return;
        }
        online_ = online;
        if (online) {
            redeliver();
            if (random_.bounded(4) == 0) {
                redeliver(); // a duplicate delivery
            }
        }
    }
    // Everything not yet delivered is lost and nothing is heard any more.
    void kill() {
        *life_ = false;
        life_ = std::make_shared<bool>(true);
        watchers_.clear();
        lastArrival_ = {};
    }
    // Writes the phone made (reads not counted), also those lost offline.
    int writesSent() const { return writes_; }
    // Writes by the first segment of their path ("messages", "backups").
    const QHash<QString, int>& writesByNode() const { return byNode_; }

private:
    static Failure offline() { return {Failure::Unreachable, QStringLiteral("offline")}; }
    void count(const QString& path) {
        ++writes_;
        ++byNode_[path.section(u'/', 0, 0)];
    }
    // A write whose answer the phone waits for: offline it fails at once; an answer that comes
    // back while the phone is offline is lost (the write may have happened all the same).
    void acknowledged(const WriteCompletion& done, std::function<void(WriteCompletion)> request) {
        if (!online_) {
            clock_.onMain(guard([done] { done(WriteOutcome{WriteOutcome::Unreachable, 0, {}}); }));
            return;
        }
        send([this, done, request, life = life_] {
            request([this, done, life](const WriteOutcome& outcome) {
                if (*life) {
                    done(online_ ? outcome : WriteOutcome{WriteOutcome::Unreachable, 0, {}});
                }
            });
        });
    }
    void send(std::function<void()> request) {
        if (!online_) {
            return;
        }
        // In order, each after a delay of up to 1.5 s.
        const auto arrival =
            std::max(lastArrival_, clock_.now() + std::chrono::milliseconds(random_.bounded(1500)));
        lastArrival_ = arrival;
        clock_.onMainAfter(
            std::chrono::duration_cast<std::chrono::milliseconds>(arrival - clock_.now()),
            guard(std::move(request)));
    }
    Scheduler::Task guard(Scheduler::Task task) {
        return [life = life_, task = std::move(task)] {
            if (*life) {
                task();
            }
        };
    }
    void redeliver() {
        for (auto it = watchers_.cbegin(); it != watchers_.cend(); ++it) {
            const auto slot = it.value();
            tree_.readOnce(it.key(), [slot, life = life_, this](const std::optional<Failure>&,
                                                                const DatabaseSnapshot& value) {
                if (*life && online_) {
                    for (const WatchCallback& each : QList<WatchCallback>(*slot)) {
                        each(value);
                    }
                }
            });
        }
    }

    InMemoryDatabase& tree_;
    VirtualScheduler& clock_;
    QRandomGenerator& random_;
    bool online_ = true;
    int writes_ = 0;
    QHash<QString, int> byNode_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
    QHash<QString, std::shared_ptr<QList<WatchCallback>>> watchers_;
    Scheduler::Clock::time_point lastArrival_{};
};
