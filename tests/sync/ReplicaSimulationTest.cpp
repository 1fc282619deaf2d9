// The merge itself, many thousand times: phones with clocks minutes apart edit their replicas and
// exchange them over a network that delays, reorders, duplicates and holds messages while a
// phone is offline; new phones start empty and take a copy of another (the backup). At the end
// every replica is the same, every add is there unless it was removed, every removal sticks, and
// every item carries the fields of its latest edit. KESTROVA_REPLICA_SEEDS sets how many seeds
// run, KESTROVA_REPLICA_SEED replays one.

#include "store/ItemIds.h"
#include "sync/ListsReplica.h"

#include <QHashSeed>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

// A simulated phone whose clock reads the network's now plus a fixed offset; now is captured by
// reference, so advancing the network's time advances every device.
struct Device {
    Device(const QString& node, qint64 offset, const qint64& now)
        : clock(node, [&now, offset] { return now + offset; }) {}

    ListsReplica replica;
    // The lists the phone shows; edits change these first, and recording turns the difference into
    // replica changes.
    MealPlanSnapshot lists; // what the phone's store shows
    HybridClock clock;
    // While offline, a device receives nothing and its deliveries wait in the queue, but it can
    // still edit.
    bool online = true;
};

// A delivery holds its own copy of the sender's whole replica as it was when sent.
struct Delivery {
    qint64 at;
    int to;
    ListsReplica state;
};

// Every random choice comes from one generator seeded with the seed, so a seed replays the same
// run.
class Network {
public:
    explicit Network(quint32 seed) : random_(seed) {
        // Starts with two to five devices.
        const int devices = 2 + int(random_.bounded(4));
        for (int i = 0; i < devices; ++i) {
            addDevice();
        }
    }

    // Each step makes one random action, advances time by 0 to 2999 ms and delivers what is due.
    void run(int steps) {
        for (int step = 0; step < steps; ++step) {
            act();
            now_ += random_.bounded(3000);
            deliverDue();
        }
        // At the end every device comes online and broadcasts once more, and the hour that follows
        // is longer than any delivery delay, so the whole queue is delivered.
        for (auto& device : devices_) {
            device->online = true;
        }
        // Everyone sends once more after the network is back, as the outbox does.
        for (int i = 0; i < int(devices_.size()); ++i) {
            broadcast(i);
        }
        now_ += 3'600'000;
        deliverDue();
    }

    // Checks against the lists the first device shows, after applying its replica to an empty
    // snapshot.
    QStringList check() const {
        QStringList failures;
        const Device& first = *devices_.front();
        MealPlanSnapshot shown;
        first.replica.applyTo(shown);
        for (const auto& device : devices_) {
            // One message is enough, so the loop stops at the first replica that differs.
            if (!(device->replica == first.replica)) {
                failures << QStringLiteral("replicas differ");
                break;
            }
        }
        // Item names and section names share one counter, so a single set can hold both without
        // collisions.
        std::set<QString> present;
        for (const Row& row : shown.shoppingList) {
            present.insert(row.value(0));
        }
        for (const QString& section : shown.shoppingSections) {
            present.insert(section);
        }
        for (const QString& item : added_) {
            if (!removed_.contains(item) && !present.contains(item)) {
                failures << item + " was added and is gone";
            }
        }
        for (const QString& item : removed_) {
            if (present.contains(item)) {
                failures << item + " was removed and is back";
            }
        }
        // The latest edit of each item wins, on every phone.
        for (const Row& row : shown.shoppingList) {
            const auto latest = latestEdit_.find(row.value(0));
            // Field 2 is the one edits change; the shown value must equal the value of the edit
            // with the latest clock.
            if (latest != latestEdit_.end() && row.value(2) != latest->second.second) {
                failures << QStringLiteral("%1 shows %2, its latest edit was %3")
                                .arg(row.value(0), row.value(2), latest->second.second);
            }
        }
        return failures;
    }

    QStringList trace;

private:
    void addDevice() {
        // The offset lies between -600000 and 600000 ms, up to ten minutes either way.
        const qint64 offset = qint64(random_.bounded(1'200'001)) - 600'000;
        auto device =
            std::make_unique<Device>(QStringLiteral("d%1").arg(devices_.size()), offset, now_);
        // Each device's lists start with the "[none]" section.
        device->lists.shoppingSections = {QStringLiteral("[none]")};
        if (!devices_.empty()) {
            // A new phone of the family: the backup of one that exists, as that one has it.
            const Device& source = *devices_[random_.bounded(int(devices_.size()))];
            // A joining device copies a random existing replica and observes its latest clock, so
            // its own later edits are stamped after everything it received.
            device->replica.merge(source.replica);
            device->clock.observe(device->replica.latestClock());
            device->replica.applyTo(device->lists);
        }
        trace << QStringLiteral("d%1 joins, clock %2 ms off").arg(devices_.size()).arg(offset);
        devices_.push_back(std::move(device));
    }

    // The difference between the shown lists and the replica is recorded with the device's clock
    // and sent to everyone else.
    void record(int index) {
        Device& device = *devices_[index];
        device.replica.recordLocal(device.lists, device.clock);
        broadcast(index);
    }

    void broadcast(int from) {
        for (int to = 0; to < int(devices_.size()); ++to) {
            if (to == from) {
                continue;
            }
            // About one delivery in ten is sent twice, so duplicates must merge without effect.
            const int copies = random_.bounded(10) == 0 ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy) {
                // Each copy arrives 0 to 19999 ms later, so deliveries can overtake each other.
                queue_.push_back({now_ + random_.bounded(20'000), to, devices_[from]->replica});
            }
        }
    }

    // Merges every due delivery to an online device; each device that changed then observes the
    // latest clock and redraws its lists once, after all of its merges.
    void deliverDue() {
        std::vector<bool> changed(devices_.size(), false);
        std::vector<Delivery> later;
        // Deliveries that are not yet due, or go to offline devices, are kept in their order for a
        // later call.
        for (Delivery& delivery : queue_) {
            Device& device = *devices_[delivery.to];
            if (delivery.at <= now_ && device.online) {
                device.replica.merge(delivery.state);
                changed[delivery.to] = true;
            } else {
                later.push_back(std::move(delivery));
            }
        }
        queue_ = std::move(later);
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            if (changed[i]) {
                devices_[i]->clock.observe(devices_[i]->replica.latestClock());
                devices_[i]->replica.applyTo(devices_[i]->lists);
            }
        }
    }

    // The roll splits into add, remove and edit items, add, remove and reorder sections, going on
    // or offline, and joining; when a condition fails, the roll falls through to the next branch
    // it meets.
    void act() {
        const int index = int(random_.bounded(int(devices_.size())));
        Device& device = *devices_[index];
        Table& rows = device.lists.shoppingList;
        const int dice = int(random_.bounded(100));
        if (dice < 35) {
            const QString item = QStringLiteral("i%1").arg(++made_);
            rows << Row{item, "", "", ""};
            // An empty id keeps the ids parallel to the rows until recording makes one.
            device.lists.shoppingIds << QString(); // the store's id is made on recording
            added_.insert(item);
            trace << QStringLiteral("d%1 adds %2").arg(index).arg(item);
            record(index);
        } else if (dice < 55 && !rows.isEmpty()) {
            const int at = int(random_.bounded(int(rows.size())));
            removed_.insert(rows[at].value(0));
            trace << QStringLiteral("d%1 removes %2").arg(index).arg(rows[at].value(0));
            rows.removeAt(at);
            // The id at the same index goes too, so ids and rows stay aligned.
            device.lists.shoppingIds.removeAt(at);
            record(index);
        } else if (dice < 75 && !rows.isEmpty()) {
            const int at = int(random_.bounded(int(rows.size())));
            // A new value from 1 to 98, since the upper bound is exclusive.
            rows[at][2] = QString::number(random_.bounded(1, 99));
            trace << QStringLiteral("d%1 sets %2 to %3").arg(index).arg(rows[at][0], rows[at][2]);
            record(index);
            // The edit that wins is the one with the latest clock of all phones' edits.
            const auto& item = device.replica.shopping.items()[device.lists.shoppingIds[at]];
            auto& latest = latestEdit_[rows[at][0]];
            // Keeps the value whose clock is greatest across all phones' edits of this item.
            if (latest.first < item.changed) {
                latest = {item.changed, rows[at][2]};
            }
        } else if (dice < 82) {
            const QString section = QStringLiteral("s%1").arg(++made_);
            device.lists.shoppingSections << section;
            added_.insert(section);
            trace << QStringLiteral("d%1 adds section %2").arg(index).arg(section);
            record(index);
        } else if (dice < 86 && device.lists.shoppingSections.size() > 1) {
            // Removes the last section, but never the only one, because the branch needs more than
            // one.
            const QString section = device.lists.shoppingSections.takeLast();
            removed_.insert(section);
            trace << QStringLiteral("d%1 removes section %2").arg(index).arg(section);
            record(index);
        } else if (dice < 88 && device.lists.shoppingSections.size() > 2) {
            // Moves the section at index 1 to the end, leaving index 0 in place; this needs at
            // least three sections.
            device.lists.shoppingSections.move(1, int(device.lists.shoppingSections.size()) - 1);
            trace << QStringLiteral("d%1 reorders its sections").arg(index);
            record(index);
        } else if (dice < 96) {
            device.online = !device.online;
            trace << QStringLiteral("d%1 goes %2")
                         .arg(index)
                         .arg(device.online ? "online" : "offline");
        } else if (devices_.size() < 6) {
            addDevice();
        }
    }

    QRandomGenerator random_;
    // A fixed start time, so runs do not depend on the real clock.
    qint64 now_ = 1'700'000'000'000;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<Delivery> queue_;
    std::set<QString> added_;
    std::set<QString> removed_;
    // Item name to the clock and value of its latest edit.
    std::map<QString, std::pair<Hlc, QString>> latestEdit_;
    // One counter for items and sections, so no name is ever made twice.
    int made_ = 0;
};

int seedCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("KESTROVA_REPLICA_SEEDS", &ok);
    // Runs 10000 seeds when the variable is unset, not a number, or not positive.
    return ok && count > 0 ? count : 10000;
}

} // namespace

TEST(ReplicaSimulation, MergedReplicasAgreeAndKeepEveryEdit) {
    bool single = false;
    // single is true only when the variable parses as a number.
    const quint32 only = quint32(qEnvironmentVariableIntValue("KESTROVA_REPLICA_SEED", &single));
    const int count = single ? 1 : seedCount();
    int failed = 0;
    // A seed replays exactly: the item ids come from it, and hashes iterate in a fixed order.
    QHashSeed::setDeterministicGlobalSeed();
    for (int i = 0; i < count; ++i) {
        // Without a replay, the seeds are 1 to count.
        const quint32 seed = single ? only : quint32(i + 1);
        // Item ids come from a second generator derived from the same seed, apart from the
        // network's generator.
        QRandomGenerator ids(seed ^ 0x5eedu);
        ItemIds::useGenerator(&ids);
        Network network(seed);
        network.run(100);
        const QStringList failures = network.check();
        // Only the first three failing seeds are reported, each with up to six failure lines and
        // its full trace.
        if (!failures.isEmpty() && ++failed <= 3) {
            ADD_FAILURE() << "seed " << seed << " (replay with KESTROVA_REPLICA_SEED=" << seed
                          << "):\n  " << failures.mid(0, 6).join("\n  ").toStdString()
                          << "\ntrace:\n  " << network.trace.join("\n  ").toStdString();
        }
    }
    // The id generator and hash seed are restored so that later tests get normal behaviour.
    ItemIds::useGenerator(nullptr);
    QHashSeed::resetRandomGlobalSeed();
    EXPECT_EQ(failed, 0) << failed << " of " << count << " seeds failed";
}
