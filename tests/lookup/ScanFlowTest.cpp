// The scan flow through a tab's model: a found product is added, a guess is offered and
// answered, and a name typed for an unknown code is recorded as its guess.

#include "app/AppServices.h"
#include "app/ContentViewModel.h"
#include "home/IngredientsAtHomeModel.h"
#include "lookup/BarcodeScanFlow.h"
#include "shopping/ShoppingListModel.h"
#include "store/MealPlan.h"
#include "tests/lookup/LookupTestSupport.h"
#include "tests/lookup/ServiceDouble.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The fields and the add rule the tab models share: an add with a pending code reports the
// typed name as that code's guess and clears the code.
class TabModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isShowingScanner MEMBER isShowingScanner)
    Q_PROPERTY(QString barcode MEMBER barcode)
    Q_PROPERTY(QString newIngredient MEMBER newIngredient)
    Q_PROPERTY(QString newQuantity MEMBER newQuantity)
    Q_PROPERTY(QString productGuess MEMBER productGuess)
    Q_PROPERTY(bool showProductGuess MEMBER showProductGuess)
    Q_PROPERTY(bool showBarcodeToast MEMBER showBarcodeToast)

public:
    Q_INVOKABLE void addFridgeItem() {
        if (newIngredient.isEmpty()) {
            return;
        }
        if (!barcode.isEmpty()) {
            const QString code = barcode;
            barcode.clear();
            Q_EMIT barcodeGuessTyped(code, newIngredient);
        }
        rows.append({newIngredient, newQuantity});
        newIngredient.clear();
        newQuantity.clear();
    }

    bool isShowingScanner = true;
    QString barcode;
    QString newIngredient;
    QString newQuantity;
    QString productGuess;
    bool showProductGuess = false;
    bool showBarcodeToast = false;
    QList<QStringList> rows;

Q_SIGNALS:
    void barcodeGuessTyped(const QString& code, const QString& name);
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
        flow.setServices(services.get());
        flow.setTab(&tab);
    }

    void run() { scheduler->runUntilIdle(); }

    QTemporaryDir folder;
    std::unique_ptr<AppServices> services;
    VirtualScheduler* scheduler = nullptr;
    InMemoryDatabase* database = nullptr;
    TabModel tab;
    BarcodeScanFlow flow;
};

TEST_F(ScanFlowTest, AKnownProductIsAddedAtOnceOnTheMainQueue) {
    tab.newQuantity = QStringLiteral("typed before");
    flow.handleScan(QStringLiteral("24050418"));
    EXPECT_FALSE(tab.isShowingScanner);
    // The result comes back through the main queue, not inside the scanner's call.
    EXPECT_TRUE(tab.rows.isEmpty());
    EXPECT_TRUE(flow.isLookingUp());
    run();
    EXPECT_FALSE(flow.isLookingUp());
    EXPECT_EQ(tab.rows,
              (QList<QStringList>{{QStringLiteral("Esparragos cortos blancos"), QString()}}));
    EXPECT_TRUE(tab.barcode.isEmpty());
    EXPECT_FALSE(tab.showBarcodeToast);
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodeguess")).exists);
}

TEST_F(ScanFlowTest, AnUnknownCodeShowsTheToastAndTheTypedNameBecomesItsGuess) {
    flow.handleScan(QStringLiteral("4000000000006"));
    run();
    EXPECT_TRUE(tab.showBarcodeToast);
    EXPECT_TRUE(tab.rows.isEmpty());
    EXPECT_EQ(tab.barcode, QStringLiteral("4000000000006"));

    tab.newIngredient = QStringLiteral("Oat milk");
    tab.addFridgeItem();
    run();
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).value,
              QStringLiteral("Oat milk"));
    EXPECT_TRUE(tab.barcode.isEmpty());

    // The next add is an ordinary one.
    tab.newIngredient = QStringLiteral("Bread");
    tab.addFridgeItem();
    run();
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).value,
              QStringLiteral("Oat milk"));
}

TEST_F(ScanFlowTest, AGuessAcceptedIsSharedAndAdded) {
    ContentViewModel root;
    flow.setActionSheetHost(&root);
    database->setValue(QStringLiteral("barcodeguess/0012345678905"), QStringLiteral("Green tea"));
    tab.newQuantity = QStringLiteral("2");
    flow.handleScan(QStringLiteral("012345678905"));
    run();
    EXPECT_FALSE(flow.isLookingUp());
    // Offered under the form it was found, in the root view's action sheet.
    EXPECT_EQ(tab.productGuess, QStringLiteral("Green tea"));
    EXPECT_TRUE(tab.showProductGuess);
    EXPECT_TRUE(root.showActionSheet());
    EXPECT_EQ(tab.barcode, QStringLiteral("0012345678905"));
    EXPECT_FALSE(tab.showBarcodeToast);

    flow.answerGuess(true);
    run();
    EXPECT_EQ(tab.rows, (QList<QStringList>{{QStringLiteral("Green tea"), QStringLiteral("2")}}));
    EXPECT_FALSE(tab.showProductGuess);
    EXPECT_TRUE(tab.barcode.isEmpty());
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodeguess/0012345678905")).exists);
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodelookup/0012345678905")).value,
              QStringLiteral("Green tea"));

    // The shared name now answers the next scan of that product at once.
    flow.handleScan(QStringLiteral("012345678905"));
    run();
    EXPECT_EQ(tab.rows.size(), 2);
    EXPECT_EQ(tab.rows.last().first(), QStringLiteral("Green tea"));
}

TEST_F(ScanFlowTest, AGuessRejectedIsDeletedAndTheCodeStaysPending) {
    database->setValue(QStringLiteral("barcodeguess/4000000000006"), QStringLiteral("Tee"));
    flow.handleScan(QStringLiteral("4000000000006"));
    run();
    ASSERT_TRUE(tab.showProductGuess);

    flow.answerGuess(false);
    run();
    EXPECT_FALSE(tab.showProductGuess);
    EXPECT_TRUE(tab.rows.isEmpty());
    EXPECT_EQ(tab.barcode, QStringLiteral("4000000000006"));
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).exists);
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodelookup/4000000000006")).exists);

    tab.newIngredient = QStringLiteral("Tea");
    tab.addFridgeItem();
    run();
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).value,
              QStringLiteral("Tea"));
}

TEST_F(ScanFlowTest, AScannerErrorIsOnlyLogged) {
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    tab.barcode = QStringLiteral("111");
    flow.handleScanError(QStringLiteral("the camera is busy"));
    run();
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged, QStringList{QStringLiteral("Scanning failed: the camera is busy")});
    EXPECT_FALSE(tab.isShowingScanner);
    EXPECT_EQ(tab.barcode, QStringLiteral("111"));
    EXPECT_FALSE(tab.showBarcodeToast);
    EXPECT_TRUE(tab.rows.isEmpty());
}

TEST_F(ScanFlowTest, AResultAfterTheFlowIsGoneIsDropped) {
    auto shortLived = std::make_unique<BarcodeScanFlow>();
    shortLived->setServices(services.get());
    shortLived->setTab(&tab);
    shortLived->handleScan(QStringLiteral("24050418"));
    shortLived.reset();
    run();
    EXPECT_TRUE(tab.rows.isEmpty());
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
    flow.handleScan(QStringLiteral("3033610048398"));
    ASSERT_TRUE(runUntil(*scheduler, [&] { return !tab.rows.isEmpty(); }));
    EXPECT_EQ(tab.rows,
              (QList<QStringList>{
                  {QStringLiteral("Pure Tradition foie gras de canard entier du sud-ouest"),
                   QStringLiteral("270 g")}}));
}
// The same flows through the two real tab models and the store.
enum class Tab { Shopping, Home };

class TabModelsTest : public ScanFlowTest, public ::testing::WithParamInterface<Tab> {
protected:
    void SetUp() override {
        root.setServices(services.get());
        root.runStartupSequence();
        run();
        if (GetParam() == Tab::Shopping) {
            auto model = std::make_unique<ShoppingListModel>();
            model->setServices(services.get());
            model->setStore(&services->store());
            model->setDownloadPerformed(root.downloadCompleted());
            model->insertBarShown();
            model->screenAppeared();
            realTab = std::move(model);
            flow.setActionSheetHost(&root);
        } else {
            auto model = std::make_unique<IngredientsAtHomeModel>();
            model->setServices(services.get());
            model->setStore(&services->store());
            model->screenShown();
            realTab = std::move(model);
        }
        flow.setTab(realTab.get());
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
    void typeAndAdd(const QString& name) {
        realTab->setProperty("newIngredient", name);
        QMetaObject::invokeMethod(realTab.get(), GetParam() == Tab::Shopping ? "addShoppingItem"
                                                                             : "addFridgeItem");
        run();
    }

    ContentViewModel root;
    std::unique_ptr<QObject> realTab;
};

TEST_P(TabModelsTest, FoundGuessedAndTyped) {
    // Found: added at once.
    flow.handleScan(QStringLiteral("8412500910406"));
    run();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Crema de lomos de atún")});
    EXPECT_TRUE(realTab->property("barcode").toString().isEmpty());

    // Unknown without a guess: the toast; the name typed next is the code's guess.
    flow.handleScan(QStringLiteral("4000000000006"));
    run();
    EXPECT_TRUE(realTab->property("showBarcodeToast").toBool());
    typeAndAdd(QStringLiteral("Oat milk"));
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).value,
              QStringLiteral("Oat milk"));
    EXPECT_TRUE(realTab->property("barcode").toString().isEmpty());

    // Another phone scans it: the guess is offered; "yes" adds and shares it.
    flow.handleScan(QStringLiteral("4000000000006"));
    run();
    EXPECT_TRUE(realTab->property("showProductGuess").toBool());
    EXPECT_EQ(realTab->property("productGuess").toString(), QStringLiteral("Oat milk"));
    EXPECT_EQ(root.showActionSheet(), GetParam() == Tab::Shopping);
    flow.answerGuess(true);
    run();
    EXPECT_EQ(names().count(QStringLiteral("Oat milk")), 2);
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodelookup/4000000000006")).value,
              QStringLiteral("Oat milk"));
    EXPECT_FALSE(database->valueAt(QStringLiteral("barcodeguess/4000000000006")).exists);

    // A guess rejected: deleted, and the code stays pending for the typed name.
    database->setValue(QStringLiteral("barcodeguess/5000000000003"), QStringLiteral("Tee"));
    flow.handleScan(QStringLiteral("5000000000003"));
    run();
    flow.answerGuess(false);
    run();
    EXPECT_FALSE(realTab->property("showProductGuess").toBool());
    EXPECT_EQ(realTab->property("barcode").toString(), QStringLiteral("5000000000003"));
    typeAndAdd(QStringLiteral("Tea"));
    EXPECT_EQ(database->valueAt(QStringLiteral("barcodeguess/5000000000003")).value,
              QStringLiteral("Tea"));
}

INSTANTIATE_TEST_SUITE_P(BothTabs, TabModelsTest, ::testing::Values(Tab::Shopping, Tab::Home),
                         [](const ::testing::TestParamInfo<Tab>& param) {
                             return param.param == Tab::Shopping ? "Shopping" : "Home";
                         });
} // namespace

#include "ScanFlowTest.moc"
