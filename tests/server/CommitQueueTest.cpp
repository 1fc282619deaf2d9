// The commit queue on both engines: one batch of writes where some fail, by a statement the
// database refuses or by a job that refuses after it changed something. On PostgreSQL the
// batch's statements are pipelined and a failure shows only later; each write must still be
// answered exactly once, after the commit, as if it had run alone after the ones before it.
// PostgreSQL runs when KESTROVA_TEST_STORE names a server (scripts/test-postgres.sh).
#include "ServerProcess.h"

#include "ServiceError.h"
#include "storage/CommitQueue.h"
#include "storage/PostgresDatabase.h"
#include "storage/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova::test {
namespace {

using server::CommitJob;
using server::CommitQueue;
using server::Database;
using server::ServiceError;

enum class Step {
    Insert,              // inserts its id
    InsertThenRefuse,    // inserts its id, then throws ServiceError 409
    ReadThenRefuse,      // counts the rows, then throws ServiceError 409
    InsertAndCountAbove, // inserts its id, then counts the rows with an id above 100
};

struct JobSpec {
    Step step;
    int id;
};

// What a job was answered, and what it saw in the run that counted.
struct Answer {
    int committed = 0;
    int failed = 0;
    std::optional<int> status; // of a ServiceError, when it failed with one
    std::optional<long> counted;
};

struct BatchCase {
    const char* name;
    std::vector<JobSpec> jobs;
    std::set<int> refused;      // ids of the jobs answered with a failure
    std::set<int> table;        // ids in the table afterwards (1 was there before)
    std::map<int, long> counts; // id → what an InsertAndCountAbove job counted
};

// Id 1 is in the table before the batch: inserting it again breaks the primary key.
const std::vector<BatchCase> batchCases = {
    {"a duplicate key fails only its own write",
     {{Step::Insert, 110}, {Step::Insert, 1}, {Step::Insert, 111}},
     {1},
     {1, 110, 111},
     {}},
    {"duplicates first and last",
     {{Step::Insert, 1}, {Step::Insert, 120}, {Step::Insert, 121}, {Step::Insert, 1}},
     {1},
     {1, 120, 121},
     {}},
    {"a refusal after a change undoes that change only",
     {{Step::Insert, 130}, {Step::InsertThenRefuse, 131}, {Step::Insert, 132}},
     {131},
     {1, 130, 132},
     {}},
    {"a refusal after a read leaves its neighbours alone",
     {{Step::Insert, 140}, {Step::ReadThenRefuse, 141}, {Step::Insert, 142}},
     {141},
     {1, 140, 142},
     {}},
    {"a read after a failed write sees the writes before it and not the failed one",
     {{Step::Insert, 150}, {Step::Insert, 1}, {Step::InsertAndCountAbove, 151}},
     {1},
     {1, 150, 151},
     {{151, 2}}},
    {"later writes see what the batch kept",
     {{Step::InsertThenRefuse, 160},
      {Step::Insert, 1},
      {Step::InsertAndCountAbove, 161},
      {Step::Insert, 162},
      {Step::InsertAndCountAbove, 163}},
     {160, 1},
     {1, 161, 162, 163},
     {{161, 1}, {163, 3}}},
    {"every write fails", {{Step::Insert, 1}, {Step::InsertThenRefuse, 170}}, {1, 170}, {1}, {}},
};

class CommitQueueTest : public ::testing::TestWithParam<Database::Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Database::Engine::Postgres) {
            db = std::make_unique<server::PostgresDatabase>(newTestStore());
        } else {
            db = std::make_unique<server::SqliteDatabase>(dir.path() + "/test.sqlite3");
        }
        db->exec("CREATE TABLE items (id integer PRIMARY KEY)");
        db->exec("INSERT INTO items (id) VALUES (1)");
        insert = db->prepare("INSERT INTO items (id) VALUES (?1)");
        countAbove = db->prepare("SELECT COUNT(*) FROM items WHERE id > ?1");
    }

    long count(long above) {
        countAbove->bind(1, static_cast<std::int64_t>(above));
        countAbove->step();
        const long n = static_cast<long>(countAbove->columnInt(0));
        countAbove->reset();
        return n;
    }

    std::set<int> ids() {
        std::set<int> out;
        const auto all = db->prepare("SELECT id FROM items");
        while (all->step()) {
            out.insert(static_cast<int>(all->columnInt(0)));
        }
        return out;
    }

    CommitJob job(const JobSpec& spec, Answer& answer, std::vector<int>& order) {
        CommitJob job;
        job.run = [this, spec, &answer] {
            if (spec.step != Step::ReadThenRefuse) {
                insert->bind(1, static_cast<std::int64_t>(spec.id)).run();
            }
            if (spec.step == Step::InsertAndCountAbove) {
                answer.counted = count(100);
            }
            if (spec.step == Step::ReadThenRefuse) {
                count(100);
            }
            if (spec.step == Step::InsertThenRefuse || spec.step == Step::ReadThenRefuse) {
                throw ServiceError(409, "refused");
            }
        };
        job.committed = [spec, &answer, &order] {
            ++answer.committed;
            order.push_back(spec.id);
        };
        job.failed = [spec, &answer, &order](std::exception_ptr error) {
            ++answer.failed;
            order.push_back(spec.id);
            try {
                std::rethrow_exception(error);
            } catch (const ServiceError& e) {
                answer.status = e.status;
            } catch (const std::exception&) {
            }
        };
        return job;
    }

    TempDir dir;
    std::unique_ptr<Database> db;
    std::unique_ptr<server::Statement> insert;
    std::unique_ptr<server::Statement> countAbove;
};

TEST_P(CommitQueueTest, EachWriteOfABatchIsAnsweredAsIfItRanAloneAfterTheOnesBeforeIt) {
    for (const BatchCase& c : batchCases) {
        SCOPED_TRACE(c.name);
        db->exec("DELETE FROM items WHERE id > 1");
        std::vector<Answer> answers(c.jobs.size());
        std::vector<int> order;
        {
            CommitQueue queue(*db);
            // Queued before the thread starts: one batch, one transaction.
            for (std::size_t i = 0; i < c.jobs.size(); ++i) {
                queue.submit(job(c.jobs[i], answers[i], order));
            }
            queue.start();
            queue.stop();
        }
        std::vector<int> expectedOrder;
        for (std::size_t i = 0; i < c.jobs.size(); ++i) {
            const JobSpec& spec = c.jobs[i];
            const Answer& answer = answers[i];
            SCOPED_TRACE("job " + std::to_string(i) + ", id " + std::to_string(spec.id));
            EXPECT_EQ(answer.committed + answer.failed, 1) << "answered exactly once";
            const bool refused = c.refused.count(spec.id) != 0;
            EXPECT_EQ(answer.failed, refused ? 1 : 0);
            if (spec.step == Step::InsertThenRefuse || spec.step == Step::ReadThenRefuse) {
                EXPECT_EQ(answer.status, 409) << "answered with its own refusal";
            } else if (refused) {
                EXPECT_EQ(answer.status, std::nullopt) << "a database error, not a refusal";
            }
            if (const auto counted = c.counts.find(spec.id); counted != c.counts.end()) {
                EXPECT_EQ(answer.counted, counted->second);
            }
            if (!refused) {
                expectedOrder.push_back(spec.id);
            }
        }
        EXPECT_EQ(ids(), c.table);
        // The writes that committed are answered in the order they were queued.
        std::vector<int> committedOrder;
        for (const int id : order) {
            if (c.refused.count(id) == 0) {
                committedOrder.push_back(id);
            }
        }
        EXPECT_EQ(committedOrder, expectedOrder);
    }
}

TEST_P(CommitQueueTest, ABatchLargerThanThePipelineKeepsEveryWriteButTheFailedOne) {
    // More statements than the writer sends before it reads their answers, with a failure
    // between two of those reads.
    constexpr int writes = 2500;
    constexpr int failing = 1200;
    std::vector<Answer> answers(writes);
    std::vector<int> order;
    {
        CommitQueue queue(*db, writes);
        for (int i = 0; i < writes; ++i) {
            const int id = i == failing ? 1 : 1000 + i;
            queue.submit(job({Step::Insert, id}, answers[static_cast<std::size_t>(i)], order));
        }
        queue.start();
        queue.stop();
    }
    std::vector<int> expected;
    for (int i = 0; i < writes; ++i) {
        const Answer& answer = answers[static_cast<std::size_t>(i)];
        ASSERT_EQ(answer.committed + answer.failed, 1) << "job " << i;
        ASSERT_EQ(answer.failed, i == failing ? 1 : 0) << "job " << i;
        if (i != failing) {
            expected.push_back(1000 + i);
        }
    }
    EXPECT_EQ(count(999), writes - 1);
    order.erase(std::remove(order.begin(), order.end(), 1), order.end());
    EXPECT_EQ(order, expected);
}

std::vector<Database::Engine> engines() {
    std::vector<Database::Engine> out{Database::Engine::Sqlite};
    if (testingPostgres()) {
        out.push_back(Database::Engine::Postgres);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Engines, CommitQueueTest, ::testing::ValuesIn(engines()),
                         [](const auto& engine) {
                             return engine.param == Database::Engine::Postgres ? "PostgreSQL"
                                                                               : "SQLite";
                         });

} // namespace
} // namespace kestrova::test
