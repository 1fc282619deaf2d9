// Families of phones on the virtual clock over one in-memory tree: random edits, offline
// stretches, kills, restarts, new phones and skewed clocks. At every quiet point all phones hold
// the same lists, no add or removal is lost and the phones are not sending to each other
// endlessly. KESTROVA_SIM_SEEDS sets how many seeds run, KESTROVA_SIM_SEED replays one.

#include "platform/Documents.h"
#include "platform/Localizer.h"
#include "platform/Settings.h"
#include "store/ItemIds.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "sync/CloudSync.h"
#include "tests/sync/ListText.h"
#include "tests/sync/SimulatedNetwork.h"

#include <QDir>
#include <QHashSeed>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace std::chrono_literals;

namespace {

// Returns a template that QTemporaryDir fills in by replacing the XXXXXX with a unique suffix. It
// uses the memory-backed folder when that path exists, and the system temp folder otherwise.
QString tempRoot() {
    // Thousands of small files: a memory-backed folder when there is one.
    return QDir(QStringLiteral("/dev/shm")).exists()
               ? QStringLiteral("/dev/shm/kestrova-sim-XXXXXX")
               : QDir::tempPath() + "/kestrova-sim-XXXXXX";
}

// Each simulated phone has its own profile folder, its own PhoneClock offset over the shared
// VirtualScheduler, and a stack of objects that boot builds and kill tears down. The profile
// folder and the online flag outlive kill, so a restarted phone reads the same local files and
// keeps its last network state.
struct Phone {
    Phone(QString userId, QString label, QString root, VirtualScheduler& base,
          std::chrono::milliseconds offset, InMemoryDatabase& tree, QRandomGenerator& random,
          const Localizer& localizer)
        : uid(std::move(userId))
        , name(std::move(label))
        , profile(root + u'/' + name)
        , clock(base, offset)
        , base_(base)
        , tree_(tree)
        , random_(random)
        , localizer_(localizer) {
        // Made once in the constructor rather than in boot, so the files written before a kill are
        // still there after a restart.
        QDir().mkpath(profile);
    }

    // Each object takes references to the ones built before it: files needs documents and
    // settings, sync needs the clock, link, files and settings, and the store needs all of them.
    // The construction order therefore cannot change.
    void boot() {
        documents = std::make_unique<Documents>(profile + QStringLiteral("/Documents"));
        settings = std::make_unique<Settings>(profile + QStringLiteral("/settings.ini"));
        files = std::make_unique<LocalFiles>(*documents, *settings, localizer_,
                                             LocaleInfo::fromIdentifier(QStringLiteral("en_US")));
        // Each boot gets a fresh link built on the unskewed base scheduler, so network delays
        // follow shared time. The link starts in the phone's stored online state, so a phone
        // killed while offline comes back offline.
        link = std::make_unique<SimulatedLink>(tree_, base_, random_);
        link->setOnline(online);
        sync = std::make_unique<CloudSync>(clock, *link, *files, *settings);
        store = std::make_unique<MealPlan>(StoreContext{clock, *files, *settings, *sync});
        // Reset here and set only inside the load callback, so change() ignores edits and
        // quietPoint reports phones that have not finished loading.
        ready = false;
        // As the root view starts: the user, the initial load, then the watchers.
        store->changeUser(uid, uid + QStringLiteral("@example.com"));
        // This mirrors the start-up order of the real app: take over the loaded lists first, then
        // start watching connections, and only then mark the phone ready.
        store->loadLocalData([this](const MealPlanSnapshot& loaded) {
            store->takeOverLists(loaded);
            store->watchConnections([](const QString&, const QString&) {});
            ready = true;
        });
    }
    // The link's write count is added to writesBefore before the link is destroyed, so writes()
    // keeps counting across restarts. Killing the clock and the link first stops any queued task
    // from touching objects that are about to be freed. The resets then run in reverse
    // construction order, so the store goes before what it refers to.
    void kill() {
        writesBefore += link ? link->writesSent() : 0;
        clock.kill();
        if (link) {
            link->kill();
        }
        store.reset();
        sync.reset();
        link.reset();
        files.reset();
        settings.reset();
        documents.reset();
        ready = false;
    }
    // A killed phone has no store until boot runs again.
    bool alive() const { return store != nullptr; }
    // The flag is stored even when there is no link, so the next boot's link starts in this state.
    void setOnline(bool value) {
        online = value;
        if (link) {
            link->setOnline(value);
        }
    }
    // Counts every write this phone has sent over all its lives, including writes lost while
    // offline.
    int writes() const { return writesBefore + (link ? link->writesSent() : 0); }

    QString uid;
    QString name;
    QString profile;
    PhoneClock clock;
    bool online = true;
    bool ready = false;
    // Holds the writes from links that kill has already destroyed.
    int writesBefore = 0;
    std::unique_ptr<Documents> documents;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<LocalFiles> files;
    std::unique_ptr<SimulatedLink> link;
    std::unique_ptr<CloudSync> sync;
    std::unique_ptr<MealPlan> store;

private:
    VirtualScheduler& base_;
    InMemoryDatabase& tree_;
    QRandomGenerator& random_;
    const Localizer& localizer_;
};

// One run of one seed. `failures` collects what broke, with the trace that led there.
class Family {
public:
    // `users` 0: two or three users with a phone each, more phones joining at random; else that
    // many users and no phone yet (a scripted scenario adds them).
    Family(quint32 seed, const Localizer& localizer, int users = 0)
        : random_(seed)
        , tree_(clock_)
        , root_(tempRoot())
        , localizer_(localizer) {
        // With users 0, bounded(2) yields 0 or 1, so a random family has two or three users.
        const int userCount = users > 0 ? users : 2 + int(random_.bounded(2));
        for (int u = 0; u < userCount; ++u) {
            users_ << QStringLiteral("user%1").arg(u);
        }
        // Everyone is connected with everyone (one circle).
        for (const QString& a : std::as_const(users_)) {
            // Writes an approved connection for every ordered pair, so three users give six
            // records. These go straight into the tree and not through a link, so they count
            // toward no phone's writes.
            for (const QString& b : std::as_const(users_)) {
                if (a != b) {
                    tree_.setValue(QStringLiteral("connections/%1/%2").arg(a, b),
                                   QVariantMap{{"status", "approved"},
                                               {"user_to", b},
                                               {"user_to_mail", b + "@example.com"}});
                }
            }
        }
        // Random families start one phone per user, then give them five seconds to load and start
        // watching before the first random action. Scripted families add their phones themselves.
        if (users == 0) {
            for (const QString& user : std::as_const(users_)) {
                addPhone(user);
            }
            settle(5s);
        }
    }

    // Stops at the first failure. Otherwise a quiet point falls after steps 24, 49, 74 and 99, and
    // one more after the last step, so 120 steps give five checks.
    void run(int steps) {
        for (int step = 0; step < steps && failures.isEmpty(); ++step) {
            act();
            if (step % 25 == 24) {
                quietPoint();
            }
        }
        if (failures.isEmpty()) {
            quietPoint();
        }
    }

    QStringList failures;
    QStringList trace;

    // For scripted scenarios: the phones, their users and the clock.
    Phone& phone(int index) { return *phones_[index]; }
    // The phone number in the label is the family-wide count of phones, not a per-user count. For
    // example, Bob's first phone in a scenario where Anna's phone came first is "user1-phone1".
    Phone& addPhone(const QString& user, std::chrono::milliseconds offset) {
        auto phone = std::make_unique<Phone>(
            user, QStringLiteral("%1-phone%2").arg(user).arg(phones_.size()), root_.path(), clock_,
            offset, tree_, random_, localizer_);
        log(QStringLiteral("%1 starts, clock %2 ms off").arg(phone->name).arg(offset.count()));
        phone->boot();
        phones_.push_back(std::move(phone));
        return *phones_.back();
    }
    // Advances the clock in steps of at most a second; stops early once the phones write far
    // more than their changes need (an exchange that feeds itself).
    void settle(std::chrono::milliseconds span) {
        // Time advances in chunks of at most one second, so the write budget is checked every
        // second; 2500 ms runs as 1000, 1000 and 500. The first breach records a failure and ends
        // the loop.
        while (span.count() > 0 && failures.isEmpty()) {
            const auto step = std::min<std::chrono::milliseconds>(span, 1s);
            clock_.advance(step);
            span -= step;
            if (writes() > writeBudget()) {
                failures
                    << QStringLiteral("%1 writes for %2 changes").arg(writes()).arg(operations_);
            }
        }
    }
    // The item is recorded in added_, so every quiet point expects it to be present unless it was
    // also removed.
    void addItem(Phone& phone, const QString& item) {
        change(phone, [&](MealPlan& store) {
            log(phone.name + " adds " + item);
            store.setShoppingList(Table(store.shoppingList()) << Row{item, "", "", ""});
            added_.insert(item);
            return true;
        });
    }
    // Returns false when this phone does not show the item, so nothing is counted or saved.
    // Otherwise the row moves to the front of the history, which keeps only the 30 newest rows.
    void checkOff(Phone& phone, const QString& item) {
        change(phone, [&](MealPlan& store) {
            Table list = store.shoppingList();
            const auto row = std::find_if(list.begin(), list.end(),
                                          [&](const Row& r) { return r.value(0) == item; });
            if (row == list.end()) {
                return false;
            }
            log(phone.name + " checks off " + item);
            Table history = store.oldShoppingList();
            history.prepend(*row);
            list.erase(row);
            removed_.insert(item);
            store.setShoppingList(list);
            store.setOldShoppingList(history.mid(0, 30));
            return true;
        });
    }
    // All phones online and running, and every invariant checked once things are quiet.
    void checkQuiet() { quietPoint(); }

private:
    // Each trace line is prefixed with the virtual clock's seconds, which makes a failing seed's
    // trace readable on the replay's own timeline.
    void log(const QString& line) {
        trace << QStringLiteral("%1s %2")
                     .arg(std::chrono::duration_cast<std::chrono::seconds>(
                              clock_.now().time_since_epoch())
                              .count())
                     .arg(line);
    }

    // bounded(1'200'001) yields 0 to 1'200'000, so the offset lies between -600'000 and +600'000
    // ms, up to ten minutes either way.
    void addPhone(const QString& user) {
        addPhone(user, std::chrono::milliseconds(qint64(random_.bounded(1'200'001)) - 600'000));
    }

    // The chosen phone may be killed, offline or still loading; change() returns early for any
    // phone that is not ready.
    Phone& anyPhone() { return *phones_[random_.bounded(int(phones_.size()))]; }

    // A change of the user's own on `phone`, as the screens make it.
    void change(Phone& phone, const std::function<bool(MealPlan&)>& edit) {
        // Killed phones also have ready set to false, so they skip edits here.
        if (!phone.ready) {
            return;
        }
        bool changed = false;
        {
            // The edit runs while a MealPlan::UserChange exists. The braces destroy that object
            // before save is called.
            MealPlan::UserChange step(*phone.store);
            changed = edit(*phone.store);
        }
        // Only edits that changed something raise operations_, which both write budgets scale
        // with.
        if (changed) {
            ++operations_;
            phone.store->save({});
        }
    }

    // Each roll of 0 to 99 picks one action: 30% add a shopping item, 8% add a home item, 17%
    // check off, 10% set a quantity, 4% add a section, 3% remove a section, 8% toggle online, 3%
    // kill or restart, 2% add a phone, and 15% wait.
    void act() {
        Phone& phone = anyPhone();
        const int dice = int(random_.bounded(100));
        if (dice < 30) {
            // made_ is shared by items and sections, and the i, h and s prefixes differ, so every
            // added name is unique within a run.
            const QString item = QStringLiteral("i%1").arg(++made_);
            change(phone, [&](MealPlan& store) {
                log(phone.name + " adds " + item);
                Table list = store.shoppingList();
                list << Row{item, "", "", ""};
                store.setShoppingList(list);
                added_.insert(item);
                return true;
            });
        } else if (dice < 38) {
            const QString item = QStringLiteral("h%1").arg(++made_);
            change(phone, [&](MealPlan& store) {
                log(phone.name + " adds at home " + item);
                Table list = store.fridgeList();
                list << Row{item, "1", ""};
                store.setFridgeList(list);
                added_.insert(item);
                return true;
            });
        } else if (dice < 55) {
            change(phone, [&](MealPlan& store) {
                Table list = store.shoppingList();
                if (list.isEmpty()) {
                    return false;
                }
                // Picks a random row; the list is known to be non-empty here.
                const Row row = list.takeAt(random_.bounded(int(list.size())));
                log(phone.name + " checks off " + row.value(0));
                removed_.insert(row.value(0));
                store.setShoppingList(list);
                Table history = store.oldShoppingList();
                history.prepend(row);
                store.setOldShoppingList(history.mid(0, 30));
                return true;
            });
        } else if (dice < 65) {
            change(phone, [&](MealPlan& store) {
                Table list = store.shoppingList();
                if (list.isEmpty()) {
                    return false;
                }
                const int at = int(random_.bounded(int(list.size())));
                // bounded(1, 9) yields 1 to 8 and goes into column 2, the quantity. Quantities are
                // only checked by comparing the phones with each other, not against added_ or
                // removed_.
                list[at][2] = QString::number(random_.bounded(1, 9));
                log(phone.name + " sets the quantity of " + list[at].value(0) + " to " +
                    list[at][2]);
                store.setShoppingList(list);
                return true;
            });
        } else if (dice < 69) {
            const QString section = QStringLiteral("s%1").arg(++made_);
            change(phone, [&](MealPlan& store) {
                log(phone.name + " adds section " + section);
                store.setShoppingSections(TextList(store.shoppingSections()) << section);
                added_.insert(section);
                return true;
            });
        } else if (dice < 72) {
            change(phone, [&](MealPlan& store) {
                TextList sections = store.shoppingSections();
                // The first section is never removed: takeAt(1 + bounded(size - 1)) picks an index
                // from 1 to size - 1. For example, with three sections it removes index 1 or 2.
                if (sections.size() < 2) {
                    return false;
                }
                const QString section =
                    sections.takeAt(1 + random_.bounded(int(sections.size()) - 1));
                log(phone.name + " removes section " + section);
                removed_.insert(section);
                store.setShoppingSections(sections);
                return true;
            });
        } else if (dice < 80) {
            // Toggling a killed phone only flips its stored flag, and its next boot uses that
            // flag.
            log(phone.name + (phone.online ? " goes offline" : " comes online"));
            phone.setOnline(!phone.online);
        } else if (dice < 83) {
            // The same roll kills a live phone or restarts a dead one.
            if (phone.alive()) {
                log(phone.name + " is killed");
                phone.kill();
            } else {
                log(phone.name + " restarts");
                phone.boot();
            }
        } else if (dice < 85) {
            const QString user = users_[random_.bounded(int(users_.size()))];
            // A user gets a new phone only while they have fewer than three.
            if (std::count_if(phones_.begin(), phones_.end(),
                              [&](const auto& p) { return p->uid == user; }) < 3) {
                addPhone(user);
            }
        } else {
            // One wait in ten runs up to 200 s, long enough for backups that follow a change by
            // 180 s. Other waits stay under 8 s.
            const auto span = random_.bounded(10) == 0
                                  ? std::chrono::milliseconds(random_.bounded(200'000))
                                  : std::chrono::milliseconds(random_.bounded(8'000));
            settle(span);
        }
        // Every action ends with up to 399 ms of time, so link deliveries, each delayed up to 1.5
        // s, interleave with the next edits.
        settle(std::chrono::milliseconds(random_.bounded(400)));
    }

    // Sums the lifetime writes of every phone, including writes made by links that were later
    // killed.
    int writes() const {
        int total = 0;
        for (const auto& phone : phones_) {
            total += phone->writes();
        }
        return total;
    }
    // A few messages and a backup per change and phone; an exchange that feeds itself goes past.
    int writeBudget() const { return 40 * (operations_ + 10) * int(users_.size()); }

    // Joins each row's fields with '|' and sorts the rows, so two phones compare equal regardless
    // of row order.
    static QStringList sorted(const Table& table) {
        QStringList rows;
        for (const Row& row : table) {
            rows << row.join(u'|');
        }
        rows.sort();
        return rows;
    }

    // Brings every phone online and running, then lets 900 quiet seconds pass. For example, three
    // phones and two users allow a burst of 10 * 3 * (10 + 12) = 660 writes in total, and at most
    // 4 writes per phone in the last 200 seconds.
    void quietPoint() {
        log(QStringLiteral("quiet point"));
        for (auto& phone : phones_) {
            phone->setOnline(true);
            if (!phone->alive()) {
                phone->boot();
            }
        }
        const int before = writes();
        // What the phones owe when they come back may take a burst; an exchange that feeds
        // itself goes on. So: a bound on the burst, and next to nothing once things are quiet.
        const int burst = 10 * int(phones_.size()) * (10 + 6 * int(users_.size()));
        int quietFrom = before;
        for (int second = 0; second < quietSeconds && failures.isEmpty(); ++second) {
            settle(1s);
            // After the 700th second, where second + 1 equals 900 - 200, the count is taken that
            // the calm window is measured from.
            if (second + 1 == quietSeconds - calmSeconds) {
                quietFrom = writes();
            }
            // This is checked every second; once a failure is recorded, the loop ends.
            if (writes() - before > burst) {
                failures << QStringLiteral("storm: %1 writes within %2 s while nobody edited")
                                .arg(writes() - before)
                                .arg(second + 1);
            }
        }
        // The calm window allows 4 writes per phone, so three phones may write 12 times in the
        // final 200 seconds.
        if (writes() - quietFrom > 4 * int(phones_.size())) {
            failures << QStringLiteral("storm: %1 writes in the last %2 s while nobody edited")
                            .arg(writes() - quietFrom)
                            .arg(calmSeconds);
        }
        // Every phone is compared against the first phone's lists, so the first phone must have
        // finished loading.
        const Phone& first = *phones_.front();
        if (!first.ready) {
            failures << first.name + " never finished loading";
            return;
        }
        // Sections are sorted too, so only set equality is checked, not section order.
        const QStringList shopping = sorted(first.store->shoppingList());
        const QStringList home = sorted(first.store->fridgeList());
        QStringList sections = first.store->shoppingSections();
        sections.sort();
        for (const auto& phone : phones_) {
            if (!phone->ready) {
                failures << phone->name + " never finished loading";
                continue;
            }
            if (sorted(phone->store->shoppingList()) != shopping) {
                // The message also reports each phone's unsent writes, to show whether a
                // difference is still waiting in a queue.
                failures << QStringLiteral("%1 and %2 differ: [%3] vs [%4] (unsent: %5, %6)")
                                .arg(phone->name, first.name,
                                     sorted(phone->store->shoppingList()).join(", "),
                                     shopping.join(", "))
                                .arg(phone->sync->unsentWrites(phone->uid))
                                .arg(first.sync->unsentWrites(first.uid));
            }
            if (sorted(phone->store->fridgeList()) != home) {
                failures << QStringLiteral("%1 and %2 differ at home").arg(phone->name, first.name);
            }
            QStringList own = phone->store->shoppingSections();
            own.sort();
            if (own != sections) {
                failures << QStringLiteral("%1 and %2 differ in sections: [%3] vs [%4]")
                                .arg(phone->name, first.name, own.join(", "), sections.join(", "));
            }
        }
        // The shopping items, home items and sections share one set of names, which works because
        // their prefixes differ in random runs.
        std::set<QString> present;
        for (const Table* table : {&first.store->shoppingList(), &first.store->fridgeList()}) {
            for (const Row& row : *table) {
                present.insert(row.value(0));
            }
        }
        for (const QString& section : first.store->shoppingSections()) {
            present.insert(section);
        }
        // Anything added and never removed must be present, and anything removed must be absent.
        // Scripted names such as Milk go through the same check.
        for (const QString& item : added_) {
            if (!removed_.contains(item) && !present.contains(item)) {
                failures << item + " was added and never removed, but is gone";
            }
        }
        for (const QString& item : removed_) {
            if (present.contains(item)) {
                failures << item + " was removed, but is back";
            }
        }
    }

    // A quiet point lasts this long; its last `calmSeconds` must be (nearly) silent. Backups
    // follow a change 180 s later, and one phone's upload can make another of the user's follow.
    static constexpr int quietSeconds = 900;
    // The 700-second lead-in before the calm window leaves room for the 180-second backups and any
    // uploads they set off.
    static constexpr int calmSeconds = 200;

    // Declaration order matters here: random_ is seeded first, and clock_ is built before tree_,
    // whose initializer takes it.
    QRandomGenerator random_;
    VirtualScheduler clock_;
    InMemoryDatabase tree_;
    QTemporaryDir root_;
    const Localizer& localizer_;
    QStringList users_;
    std::vector<std::unique_ptr<Phone>> phones_;
    std::set<QString> added_;
    std::set<QString> removed_;
    // A counter that makes every generated item and section name unique.
    int made_ = 0;
    // Counts the edits that changed something; both write budgets scale with it.
    int operations_ = 0;
};

// Falls back to 40 when the seed-count variable is unset, not a number, or zero or less.
int seedCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("KESTROVA_SIM_SEEDS", &ok);
    return ok && count > 0 ? count : 40;
}

} // namespace

TEST(SyncSimulation, FamiliesConvergeWithoutLosingEdits) {
    // Logging from the app's categories stays off unless the debug variable is set.
    if (!qEnvironmentVariableIsSet("KESTROVA_SIM_DEBUG")) {
        QLoggingCategory::setFilterRules(QStringLiteral("kestrova.*=false"));
    }
    const Localizer localizer(QStringLiteral(":/i18n"), {QStringLiteral("en")});
    bool single = false;
    // single is true only when the variable parses as an integer, and then only that seed runs.
    const quint32 only = quint32(qEnvironmentVariableIntValue("KESTROVA_SIM_SEED", &single));
    const int count = single ? 1 : seedCount();
    int failed = 0;
    // A seed replays exactly: the item ids come from it, and hashes iterate in a fixed order.
    QHashSeed::setDeterministicGlobalSeed();
    for (int i = 0; i < count; ++i) {
        const quint32 seed = single ? only : quint32(i + 1);
        // ItemIds draws from a generator seeded the same as the family, so a replay produces the
        // same item ids.
        QRandomGenerator ids(seed);
        ItemIds::useGenerator(&ids);
        Family family(seed, localizer);
        family.run(120);
        if (!family.failures.isEmpty()) {
            ++failed;
            // Only the first three failing seeds are reported in full, each with at most six
            // failures and its whole trace. Every failed seed is still counted.
            if (failed <= 3) {
                ADD_FAILURE() << "seed " << seed << " (replay with KESTROVA_SIM_SEED=" << seed
                              << "):\n  " << family.failures.mid(0, 6).join("\n  ").toStdString()
                              << "\ntrace:\n  " << family.trace.join("\n  ").toStdString();
            }
        }
    }
    // Restores the default id source and a random hash seed, so later tests run as normal.
    ItemIds::useGenerator(nullptr);
    QHashSeed::resetRandomGlobalSeed();
    EXPECT_EQ(failed, 0) << failed << " of " << count << " seeds failed";
}

// Scripted days of a family, each a way edits were lost in use.
class SyncScenario : public testing::Test {
protected:
    // Uses seed 7 and two users, and starts with no phones. localizer is declared before family,
    // so it is built before family's constructor uses it.
    SyncScenario() : family(7, localizer, 2) {
        QLoggingCategory::setFilterRules(QStringLiteral("kestrova.*=false"));
    }

    // Runs a full 900-second quiet point before checking for failures, so each scenario's own
    // expectations see settled lists.
    void expectQuiet() {
        family.checkQuiet();
        EXPECT_TRUE(family.failures.isEmpty())
            << family.failures.join("\n").toStdString() << "\ntrace:\n"
            << family.trace.join("\n").toStdString();
    }
    // Sorts the names, so the expected lists can be written alphabetically.
    static QStringList names(const Table& table) {
        QStringList out;
        for (const Row& row : table) {
            out << row.value(0);
        }
        out.sort();
        return out;
    }

    const Localizer localizer{QStringLiteral(":/i18n"), {QStringLiteral("en")}};
    Family family;
    const QString anna = QStringLiteral("user0");
    const QString bob = QStringLiteral("user1");
};

// The 300 s settle lets the three adds reach Bob and be backed up before both phones go offline.
// The offline edits then meet when the quiet point brings both phones back online.
TEST_F(SyncScenario, BothOfflineEachKeepsTheOthersChange) {
    Phone& annas = family.addPhone(anna, 0ms);
    Phone& bobs = family.addPhone(bob, 0ms);
    family.settle(5s);
    for (const char* item : {"Milk", "Bread", "Soap"}) {
        family.addItem(annas, item);
    }
    family.settle(300s);
    annas.setOnline(false);
    bobs.setOnline(false);
    family.addItem(annas, "Eggs");
    family.checkOff(bobs, "Milk");
    family.settle(60s);
    expectQuiet();
    EXPECT_EQ(names(bobs.store->shoppingList()), (QStringList{"Bread", "Eggs", "Soap"}));
}

// Anna's phone runs 30 s behind and Bob's runs five minutes ahead. Anna still checks off the Tea
// that Bob's phone added, even though her clock says it is earlier.
TEST_F(SyncScenario, ClocksMinutesOffShareEveryEditWithoutAStorm) {
    Phone& slow = family.addPhone(anna, -30s);
    Phone& fast = family.addPhone(bob, 5min);
    family.settle(5s);
    family.addItem(fast, "Tea");
    family.settle(20s);
    family.addItem(slow, "Jam");
    family.settle(20s);
    family.checkOff(slow, "Tea");
    family.settle(20s);
    family.addItem(fast, "Rice");
    expectQuiet();
    EXPECT_EQ(names(slow.store->shoppingList()), (QStringList{"Jam", "Rice"}));
}

TEST_F(SyncScenario, ANewPhoneKeepsTheHistoryWhileTheirMessagesWait) {
    Phone& first = family.addPhone(anna, 0ms);
    Phone& bobs = family.addPhone(bob, 0ms);
    family.settle(5s);
    family.addItem(first, "Flour");
    family.addItem(first, "Salt");
    family.settle(5s);
    family.checkOff(first, "Flour");
    // 400 s is well past the 180-second delay after which a backup follows a change.
    family.settle(400s); // the backup holds the history
    const Table history = first.store->oldShoppingList();
    ASSERT_FALSE(history.isEmpty());
    first.setOnline(false);
    family.addItem(bobs, "Oil"); // waits in Anna's queue
    family.settle(10s);
    // Anna's second phone joins while her first phone is offline, so the history must come from
    // the backup. Bob's Oil must reach it as well.
    Phone& second = family.addPhone(anna, 0ms);
    family.settle(400s);
    expectQuiet();
    EXPECT_EQ(second.store->oldShoppingList(), history);
    EXPECT_EQ(names(second.store->shoppingList()), (QStringList{"Oil", "Salt"}));
}

// The edits are 100 ms apart, shorter than the link's delay of up to 1.5 s, so the phones'
// messages cross in flight.
TEST_F(SyncScenario, TwoEditsWithinAMomentBothStay) {
    Phone& annas = family.addPhone(anna, 0ms);
    Phone& bobs = family.addPhone(bob, 0ms);
    family.settle(5s);
    family.addItem(annas, "Apples");
    family.settle(100ms);
    family.addItem(bobs, "Cheese");
    family.settle(100ms);
    family.addItem(annas, "Pears");
    expectQuiet();
    EXPECT_EQ(names(annas.store->shoppingList()), (QStringList{"Apples", "Cheese", "Pears"}));
}
