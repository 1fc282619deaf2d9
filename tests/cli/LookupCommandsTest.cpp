// `kestrova-cli lookup` against a product service on loopback that closes each connection after
// its answer, as an HTTP/1.0 server does: every run prints the product and exits cleanly.

#include "tests/cli/CliRun.h"
#include "tests/lookup/ServiceDouble.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <future>

namespace {
// The service runs on its own thread, so it answers while the test waits for the program.
class ServiceThread {
public:
    // Starts a thread that owns its own event loop and service double, then blocks until the
    // thread publishes the base URL, which also means loop_ is set before the constructor returns.
    explicit ServiceThread(QList<QPair<QByteArray, ServiceDouble::Reply>> replies) {
        std::promise<QString> address;
        // The promise is captured by reference; the constructor waits on its future before
        // returning, so the promise outlives the set_value call.
        thread_ = std::thread([this, replies, &address] {
            QEventLoop loop;
            ServiceDouble service;
            for (const auto& [target, reply] : replies) {
                service.reply(target, reply);
            }
            loop_ = &loop;
            address.set_value(service.baseUrl());
            loop.exec();
        });
        baseUrl_ = address.get_future().get();
    }
    ~ServiceThread() {
        // invokeMethod queues the quit to run on the loop's own thread; join then waits for the
        // thread to leave exec and exit.
        QMetaObject::invokeMethod(loop_, [loop = loop_] { loop->quit(); });
        thread_.join();
    }
    const QString& baseUrl() const { return baseUrl_; }

private:
    std::thread thread_;
    QEventLoop* loop_ = nullptr;
    QString baseUrl_;
};

class LookupCommands : public CliProfile {
protected:
    // The service thread's event loop needs a QCoreApplication; one is made once for the whole
    // suite and kept for the life of the process.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "tst_cli";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    // Writes a services.json naming only the product database, with the two other service URLs
    // empty, and returns its path for --config.
    QString writeConfig(const QString& productDatabaseUrl) const {
        const QString path = folder.filePath(QStringLiteral("services.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"productDatabaseUrl", productDatabaseUrl},
                                             {"barcodeServiceUrl", ""},
                                             {"upcServiceUrl", ""}})
                       .toJson());
        return path;
    }
};
} // namespace

TEST_F(LookupCommands, ALookupAgainstAClosingServerExitsCleanlyEveryTime) {
    // Each server shape gets ten runs against the same reply, so a run that fails only sometimes
    // on a closed connection shows up.
    for (const auto shape : {ServiceDouble::Shape::Http10, ServiceDouble::Shape::Whole}) {
        ServiceThread service(
            {{"/api/v2/product/4000000000123.json",
              {200, R"({"product":{"product_name":"Milk","quantity":"1 l"}})", 0, false, shape}}});
        const QString config = writeConfig(service.baseUrl());
        for (int i = 0; i < 10; ++i) {
            const CliResult result = run({"--config", config, "lookup", "4000000000123"});
            ASSERT_EQ(result.exitCode, 0) << "run " << i << ": " << result.err.toStdString();
            // The printed JSON keeps only the product's name and quantity, taken from product_name
            // and quantity in the reply.
            EXPECT_EQ(result.json().object(), (QJsonObject{{"name", "Milk"}, {"quantity", "1 l"}}));
        }
    }
}
