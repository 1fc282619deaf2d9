// The scan flow over a tab's entry row and scan state: a found product is added, a guess is
// offered and answered, and a name typed for an unknown code is recorded as its guess.

#include "lookup/ScanFlow.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "lists/EntryRow.h"
#include "lists/ScanState.h"
#include "lookup/LearnedCodes.h"
#include "platform/Documents.h"
#include "store/MealPlan.h"
#include "tests/lookup/LookupTestSupport.h"
#include "tests/lookup/ServiceDouble.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A tab as the scan flow sees it: an entry row, a scan state, and an add that, like both real
// tabs' adds, records the typed name as the pending code's guess and empties the row.
struct FakeTab {
    explicit FakeTab(const AppServices& services)
        : entry(services.store(), services.scheduler(), SectionSheetModel::Fridge)
        , scan(services.texts()) {
        QObject::connect(&entry, &EntryRow::addRequested, &entry, [this] {
            const QString name = entry.newIngredient();
            if (name.isEmpty()) {
                return;
            }
            scan.takePendingCode(name);
            rows.append({name, entry.newQuantity()});
            entry.clearFields();
        });
    }
    void typeAndAdd(const QString& name) {
        entry.setNewIngredient(name);
        entry.add();
    }

    EntryRow entry;
    ScanState scan;
    QList<QStringList> rows;
};

QStringList logged;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged << message;
}

class ScanFlowTest : public ::testing::Test {
protected:
    explicit ScanFlowTest(QString productDatabaseUrl = {}) {
        ensureCoreApplication();
        AppServices::Parts parts;
        auto clock = std::make_unique<VirtualScheduler>();
        scheduler = clock.get();
        parts.scheduler = std::move(clock);
        auto tree = std::make_unique<InMemoryDatabase>(*scheduler);
        database = tree.get();
        parts.database = std::move(tree);
        parts.locale = LocaleInfo::fromIdentifier(QStringLiteral("fr_FR"));
        Config config;
        // Tests never reach the public services.
        config.set(QStringLiteral("productDatabaseUrl"), productDatabaseUrl);
        config.set(QStringLiteral("barcodeServiceUrl"), QString());
        config.set(QStringLiteral("upcServiceUrl"), QString());
        services = std::make_unique<AppServices>(Profile(folder.path()), config, std::move(parts));
        tab = std::make_unique<FakeTab>(*services);
        tab->scan.setIsShowingScanner(true);
        flow = std::make_unique<ScanFlow>(tab->entry, tab->scan, services->barcodeLookup(),
                                          *scheduler);
    }

    void run() { scheduler->runUntilIdle(); }

    QTemporaryDir folder;
    std::unique_ptr<AppServices> services;
    VirtualScheduler* scheduler = nullptr;
    InMemoryDatabase* database = nullptr;
    std::unique_ptr<FakeTab> tab;
    std::unique_ptr<ScanFlow> flow;
};

TEST_F(ScanFlowTest, AKnownProductIsAddedAtOnceOnTheMainQueue) {
    tab->entry.setNewQuantity(QStringLiteral("typed before"));
    tab->scan.reportCode(QStringLiteral("24050418"));
    EXPECT_FALSE(tab->scan.isShowingScanner());
    // The result comes back through the main queue, not inside the scanner's call.
    EXPECT_TRUE(tab->rows.isEmpty());
    EXPECT_TRUE(flow->isLookingUp());
    run();
    EXPECT_FALSE(flow->isLookingUp());
    EXPECT_EQ(tab->rows,
              (QList<QStringList>{{QStringLiteral("Esparragos cortos blancos"), QString()}}));
    EXPECT_TRUE(tab->scan.barcode().isEmpty());
    EXPECT_FALSE(tab->scan.showBarcodeToast());
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodeguess")).exists);
}

TEST_F(ScanFlowTest, AnUnknownCodeShowsTheToastAndTheTypedNameBecomesItsGuess) {
    tab->scan.reportCode(QStringLiteral("4000000000006"));
    run();
    EXPECT_TRUE(tab->scan.showBarcodeToast());
    EXPECT_TRUE(tab->rows.isEmpty());
    EXPECT_EQ(tab->scan.barcode(), QStringLiteral("4000000000006"));

    tab->typeAndAdd(QStringLiteral("Oat milk"));
    run();
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).value,
              QStringLiteral("Oat milk"));
    EXPECT_TRUE(tab->scan.barcode().isEmpty());

    // The next add is an ordinary one.
    tab->typeAndAdd(QStringLiteral("Bread"));
    run();
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).value,
              QStringLiteral("Oat milk"));
}

TEST_F(ScanFlowTest, AGuessAcceptedIsSharedAndAdded) {
    database->setValue(QStringLiteral("barcodeguess/0012345678905"), QStringLiteral("Green tea"));
    QSignalSpy offered(&tab->scan, &ScanState::guessOffered);
    tab->entry.setNewQuantity(QStringLiteral("2"));
    tab->scan.reportCode(QStringLiteral("012345678905"));
    run();
    EXPECT_FALSE(flow->isLookingUp());
    // Offered under the form it was found.
    EXPECT_EQ(tab->scan.productGuess(), QStringLiteral("Green tea"));
    EXPECT_TRUE(tab->scan.showProductGuess());
    EXPECT_EQ(offered.count(), 1);
    EXPECT_EQ(tab->scan.barcode(), QStringLiteral("0012345678905"));
    EXPECT_FALSE(tab->scan.showBarcodeToast());

    tab->scan.answerGuess(true);
    run();
    EXPECT_EQ(tab->rows, (QList<QStringList>{{QStringLiteral("Green tea"), QStringLiteral("2")}}));
    EXPECT_FALSE(tab->scan.showProductGuess());
    EXPECT_TRUE(tab->scan.barcode().isEmpty());
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodeguess/0012345678905")).exists);
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodelookup/0012345678905")).value,
              QStringLiteral("Green tea"));

    // The shared name now answers the next scan of that product at once.
    tab->scan.reportCode(QStringLiteral("012345678905"));
    run();
    EXPECT_EQ(tab->rows.size(), 2);
    EXPECT_EQ(tab->rows.last().first(), QStringLiteral("Green tea"));
}

TEST_F(ScanFlowTest, AGuessRejectedIsDeletedAndTheCodeStaysPending) {
    database->setValue(QStringLiteral("barcodeguess/4000000000006"), QStringLiteral("Tee"));
    tab->scan.reportCode(QStringLiteral("4000000000006"));
    run();
    ASSERT_TRUE(tab->scan.showProductGuess());

    tab->scan.answerGuess(false);
    run();
    EXPECT_FALSE(tab->scan.showProductGuess());
    EXPECT_TRUE(tab->rows.isEmpty());
    EXPECT_EQ(tab->scan.barcode(), QStringLiteral("4000000000006"));
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).exists);
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodelookup/4000000000006")).exists);

    tab->typeAndAdd(QStringLiteral("Tea"));
    run();
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).value,
              QStringLiteral("Tea"));
}

TEST_F(ScanFlowTest, AScannerErrorIsLoggedAndSaidInTheUsersWords) {
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    tab->scan.setBarcode(QStringLiteral("111"));
    tab->scan.reportFailure(QStringLiteral("the camera is busy"));
    run();
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged, QStringList{QStringLiteral("Scanning failed: the camera is busy")});
    EXPECT_FALSE(tab->scan.isShowingScanner());
    EXPECT_EQ(tab->scan.barcode(), QStringLiteral("111"));
    EXPECT_FALSE(tab->scan.showBarcodeToast());
    EXPECT_EQ(tab->scan.notice(), services->texts().tr(QStringLiteral("no_barcode_read")));
    EXPECT_FALSE(tab->scan.notice().contains(QStringLiteral("camera is busy")));
    EXPECT_TRUE(tab->rows.isEmpty());
}

TEST_F(ScanFlowTest, AResultAfterTheFlowIsGoneIsDropped) {
    flow->handleScan(QStringLiteral("24050418"));
    flow.reset();
    run();
    EXPECT_TRUE(tab->rows.isEmpty());
}

// With the public product database played by a local server: the quantity comes along.
class ScanFlowWithServiceTest : public ScanFlowTest {
protected:
    ScanFlowWithServiceTest() : ScanFlowTest(server().baseUrl()) {}
    static ServiceDouble& server() {
        ensureCoreApplication();
        static ServiceDouble double_;
        return double_;
    }
};

TEST_F(ScanFlowWithServiceTest, AProductFoundOnlineIsAddedWithItsQuantity) {
    server().reply("/api/v2/product/3033610048398.json",
                   {200, fixture(QStringLiteral("3033610048398.json")), 0, false});
    tab->scan.reportCode(QStringLiteral("3033610048398"));
    ASSERT_TRUE(runUntil(*scheduler, [&] { return !tab->rows.isEmpty(); }));
    EXPECT_EQ(tab->rows,
              (QList<QStringList>{
                  {QStringLiteral("Pure Tradition foie gras de canard entier du sud-ouest"),
                   QStringLiteral("270 g")}}));
}
// The same flows through the root view's two tabs, their scan flows and the store.
enum class Tab { Shopping, Home };

class TabModelsTest : public ScanFlowTest, public ::testing::WithParamInterface<Tab> {
protected:
    void SetUp() override {
        root.setServices(services.get());
        root.runStartupSequence();
        run();
        if (GetParam() == Tab::Shopping) {
            realTab = root.shopping();
            root.shopping()->headerShown();
        } else {
            realTab = root.home();
        }
        realTab->entry()->insertBarShown();
        run();
    }

    // The item names of the tab's list in the store.
    QStringList names() const {
        const Table& rows = GetParam() == Tab::Shopping ? services->store().shoppingList()
                                                        : services->store().fridgeList();
        QStringList result;
        for (const Row& row : rows) {
            result << row.value(0);
        }
        return result;
    }
    void scan(const QString& code) {
        realTab->scan()->reportCode(code);
        run();
    }
    void typeAndAdd(const QString& name) {
        realTab->entry()->setNewIngredient(name);
        realTab->entry()->addPressed();
        run();
    }
    // The shopping tab asks in the root view's action sheet, the at-home tab in its own.
    void answer(bool yes) {
        if (GetParam() == Tab::Shopping) {
            root.actionSheet()->answer(yes);
        } else {
            realTab->scan()->answerGuess(yes);
        }
        run();
    }

    AppController root;
    ListTab* realTab = nullptr;
};

TEST_P(TabModelsTest, FoundGuessedAndTyped) {
    // Found: added at once.
    scan(QStringLiteral("8412500910406"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Crema de lomos de atún")});
    EXPECT_TRUE(realTab->scan()->barcode().isEmpty());

    // Unknown without a guess: the toast; the name typed next is the code's guess.
    scan(QStringLiteral("4000000000006"));
    EXPECT_TRUE(realTab->scan()->showBarcodeToast());
    typeAndAdd(QStringLiteral("Oat milk"));
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).value,
              QStringLiteral("Oat milk"));
    EXPECT_TRUE(realTab->scan()->barcode().isEmpty());

    // A code another phone typed a name for: the guess is offered; "yes" adds and shares it.
    database->setValue(QStringLiteral("barcodeguess/4000000000013"), QStringLiteral("Oat drink"));
    scan(QStringLiteral("4000000000013"));
    EXPECT_TRUE(realTab->scan()->showProductGuess());
    EXPECT_EQ(realTab->scan()->productGuess(), QStringLiteral("Oat drink"));
    EXPECT_EQ(root.actionSheet()->shown(), GetParam() == Tab::Shopping);
    answer(true);
    EXPECT_FALSE(root.actionSheet()->shown());
    EXPECT_EQ(names().count(QStringLiteral("Oat drink")), 1);
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodelookup/4000000000013")).value,
              QStringLiteral("Oat drink"));
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodeguess/4000000000013")).exists);

    // A guess rejected: deleted, and the code stays pending for the typed name.
    database->setValue(QStringLiteral("barcodeguess/5000000000003"), QStringLiteral("Tee"));
    scan(QStringLiteral("5000000000003"));
    answer(false);
    EXPECT_FALSE(realTab->scan()->showProductGuess());
    EXPECT_EQ(realTab->scan()->barcode(), QStringLiteral("5000000000003"));
    typeAndAdd(QStringLiteral("Tea"));
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/5000000000003")).value,
              QStringLiteral("Tea"));
}

INSTANTIATE_TEST_SUITE_P(BothTabs, TabModelsTest, ::testing::Values(Tab::Shopping, Tab::Home),
                         [](const ::testing::TestParamInfo<Tab>& param) {
                             return param.param == Tab::Shopping ? "Shopping" : "Home";
                         });
} // namespace

// A product on the list already, in any case, is not added again; the notice names it.
TEST_P(TabModelsTest, AProductOnTheListAlreadyIsNotAddedTwice) {
    scan(QStringLiteral("8412500910406"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Crema de lomos de atún")});
    EXPECT_TRUE(realTab->scan()->notice().isEmpty());
    realTab->entry()->setNewIngredient(QStringLiteral("Half typed"));
    scan(QStringLiteral("8412500910406"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Crema de lomos de atún")});
    EXPECT_EQ(realTab->scan()->notice(),
              QStringLiteral("Crema de lomos de atún est déjà sur la liste."));
    EXPECT_EQ(realTab->entry()->newIngredient(), QStringLiteral("Half typed"));
    EXPECT_TRUE(realTab->scan()->barcode().isEmpty());

    // Another product is added as before.
    realTab->scan()->setNotice(QString());
    realTab->entry()->setNewIngredient(QString());
    typeAndAdd(QStringLiteral("CREMA DE LOMOS DE ATÚN"));
    EXPECT_EQ(names().size(), 2) << "a typed add is the user's own choice";
}

// What the user typed for an unknown code is learned on the phone: the next scan finds it there
// before any lookup (no guess question, no toast), and it is kept in the documents folder; the
// list having it already is said instead.
TEST_P(TabModelsTest, ATypedNameIsLearnedOnThePhone) {
    scan(QStringLiteral("4000000000006"));
    EXPECT_TRUE(realTab->scan()->showBarcodeToast());
    realTab->scan()->setShowBarcodeToast(false);
    typeAndAdd(QStringLiteral("Oat milk"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Oat milk")});

    scan(QStringLiteral("4000000000006"));
    EXPECT_FALSE(realTab->scan()->showBarcodeToast());
    EXPECT_FALSE(realTab->scan()->showProductGuess()) << "the phone's memory answered first";
    EXPECT_EQ(names(), QStringList{QStringLiteral("Oat milk")});
    EXPECT_EQ(realTab->scan()->notice(), QStringLiteral("Oat milk est déjà sur la liste."));

    // Bought up: the next scan adds it again, from the phone's memory.
    realTab->scan()->setNotice(QString());
    if (GetParam() == Tab::Shopping) {
        services->store().setShoppingList({});
    } else {
        services->store().setFridgeList({});
    }
    const LearnedCodes again(services->documents());
    EXPECT_EQ(again.nameFor(QStringLiteral("4000000000006")), QStringLiteral("Oat milk"))
        << "kept in the documents folder";
    scan(QStringLiteral("4000000000006"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Oat milk")});
    EXPECT_FALSE(realTab->scan()->showBarcodeToast());
    EXPECT_TRUE(realTab->scan()->barcode().isEmpty());
}
