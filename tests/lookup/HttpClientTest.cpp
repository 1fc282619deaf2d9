// The Qt HTTP client against loopback peers that behave as peers in the wild do: closing after
// the answer, answering HTTP/1.0 without a length, stalling after the headers, cutting a body
// short, trickling bytes, sending far too much. Deadlines pass on the virtual clock.

#include "platform/QtHttpClient.h"
#include "tests/lookup/LookupTestSupport.h"
#include "tests/lookup/ServiceDouble.h"

#include <gtest/gtest.h>

namespace {
using Shape = ServiceDouble::Shape;
using namespace std::chrono_literals;

const QByteArray answer = R"({"product":{"product_name":"Milk"}})";

struct PeerCase {
    std::string title;
    ServiceDouble::Reply reply;
    // Nothing: a transport error is expected. Otherwise the status of the whole answer.
    std::optional<int> status;
};

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.title;
}

class HttpClientPeerTest : public ::testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override { ensureCoreApplication(); }
};

// Peers that end the exchange on their own: the client reports what they sent, or a transport
// error when the answer is not whole.
TEST_P(HttpClientPeerTest, ReportsAWholeAnswerOrATransportError) {
    const PeerCase& c = GetParam();
    VirtualScheduler clock;
    QtHttpClient http(clock);
    ServiceDouble peer;
    peer.reply("/item", c.reply);

    std::optional<HttpResponse> response;
    int calls = 0;
    http.get(
        {QUrl(peer.baseUrl() + QStringLiteral("/item")), 60s, HttpRequest::defaultMaxBodyBytes, {}},
        [&](const HttpResponse& r) {
            ++calls;
            response = r;
        });
    ASSERT_TRUE(runUntil(clock, [&] { return calls > 0; }));
    settle(clock);
    EXPECT_EQ(calls, 1);
    if (c.status) {
        EXPECT_FALSE(response->transportError) << response->transportError->toStdString();
        EXPECT_TRUE(response->isHttp);
        EXPECT_EQ(response->statusCode, *c.status);
        EXPECT_EQ(response->body, c.reply.body);
    } else {
        EXPECT_TRUE(response->transportError.has_value());
        EXPECT_FALSE(response->isSuccess());
        EXPECT_TRUE(response->body.isEmpty());
    }
}

const QByteArray twoMegabytes(HttpRequest::defaultMaxBodyBytes, 'x');
const QByteArray overTwoMegabytes(HttpRequest::defaultMaxBodyBytes + 1, 'x');

INSTANTIATE_TEST_SUITE_P(
    Peers, HttpClientPeerTest,
    ::testing::Values(
        PeerCase{"HTTP/1.1, closed after the answer", {200, answer}, 200},
        PeerCase{"HTTP/1.0 without a length, closed after the answer",
                 {200, answer, 0, false, Shape::Http10},
                 200},
        PeerCase{"an error status is an answer", {404, answer}, 404},
        PeerCase{"an error status over HTTP/1.0", {503, answer, 0, false, Shape::Http10}, 503},
        PeerCase{"a body of exactly the limit", {200, twoMegabytes}, 200},
        PeerCase{"hung up before answering", {200, answer, 0, true}, std::nullopt},
        PeerCase{"a body cut short after a success status",
                 {200, answer, 0, false, Shape::CutShort},
                 std::nullopt},
        PeerCase{"a body cut short after an error status",
                 {500, answer, 0, false, Shape::CutShort},
                 std::nullopt},
        PeerCase{"a body announced over the limit", {200, overTwoMegabytes}, std::nullopt},
        PeerCase{"a body over the limit without a length",
                 {200, overTwoMegabytes, 0, false, Shape::Http10},
                 std::nullopt}),
    [](const ::testing::TestParamInfo<PeerCase>& param) {
        return "case" + std::to_string(param.index);
    });

// Peers that never finish: the request's deadline, on the app's clock, ends the whole request
// however the bytes arrive.
class HttpClientDeadlineTest : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override { ensureCoreApplication(); }
};

TEST_P(HttpClientDeadlineTest, TheTimeoutBoundsTheWholeRequest) {
    VirtualScheduler clock;
    QtHttpClient http(clock);
    ServiceDouble peer;
    // A trickle of a byte every 10 ms would take minutes for this body.
    peer.reply("/slow", {200, QByteArray(100000, 'x'), 0, false, GetParam(), 10});

    std::optional<HttpResponse> response;
    http.get(
        {QUrl(peer.baseUrl() + QStringLiteral("/slow")), 60s, HttpRequest::defaultMaxBodyBytes, {}},
        [&](const HttpResponse& r) { response = r; });
    ASSERT_TRUE(runUntil(clock, [&] { return !peer.requests().isEmpty(); }));
    // Bytes keep coming (or not) while almost a minute passes.
    for (int second = 0; second < 59; ++second) {
        clock.advance(1s);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(response.has_value());
    clock.advance(1s);
    ASSERT_TRUE(runUntil(clock, [&] { return response.has_value(); }));
    EXPECT_TRUE(response->transportError.has_value());
    EXPECT_TRUE(response->body.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Peers, HttpClientDeadlineTest,
                         ::testing::Values(Shape::StallAfterHeaders, Shape::Trickle),
                         [](const ::testing::TestParamInfo<Shape>& param) {
                             return param.param == Shape::Trickle ? "trickle" : "stall";
                         });

TEST(HttpClient, RequestsStillRunningWhenTheClientGoesCompleteNothing) {
    ensureCoreApplication();
    VirtualScheduler clock;
    ServiceDouble peer;
    peer.reply("/slow", {200, answer, 0, false, Shape::StallAfterHeaders});
    int calls = 0;
    {
        QtHttpClient http(clock);
        for (int i = 0; i < 3; ++i) {
            http.get({QUrl(peer.baseUrl() + QStringLiteral("/slow")),
                      60s,
                      HttpRequest::defaultMaxBodyBytes,
                      {}},
                     [&](const HttpResponse&) { ++calls; });
        }
        ASSERT_TRUE(runUntil(clock, [&] { return peer.requests().size() == 3; }));
    }
    // The deadlines outlive the client and find nothing to end.
    clock.advance(60s);
    settle(clock);
    EXPECT_EQ(calls, 0);
}
} // namespace
