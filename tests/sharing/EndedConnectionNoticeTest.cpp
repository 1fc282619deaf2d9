/*
 * Checks that the notice reports a partner who has left the user's connection list, naming that
 * partner's e-mail address, and that it stays empty after being dismissed, when a connection is
 * added and when another user or no user signs in. The fixture signs in as bert with anna and carl
 * mapped to addresses and connected, so every test starts from the same set of connections.
 */
#include "sharing/EndedConnectionNotice.h"
#include "platform/Texts.h"
#include "sync/LocalOnlySync.h"
#include "tests/store/StoreFixture.h"

// Bert's phone, whose connections watcher reports what the server holds.
class EndedConnectionNoticeTest : public StoreParts {
protected:
    EndedConnectionNoticeTest() {
        store.setUid(QStringLiteral("bert"));
        store.setConnectionMailMapping(
            {{"anna", "anna@example.com"}, {"carl", "carl@example.com"}});
        store.setConnections({"anna", "carl"});
    }

    LocalOnlySync sync;
    MealPlan store{StoreContext{clock, files, settings, sync}};
    Texts texts{localizer, LocaleInfo::fromIdentifier(QStringLiteral("en_US"))};
    EndedConnectionNotice notice{store, texts};
};

TEST_F(EndedConnectionNoticeTest, AnEndedConnectionIsToldWithThePartnersAddress) {
    EXPECT_EQ(notice.text(), QString());
    // The address book may lose the partner before the connections do.
    store.setConnectionMailMapping({{"carl", "carl@example.com"}});
    store.setConnections({"carl"});
    EXPECT_EQ(notice.text(), QStringLiteral("The connection with anna@example.com has ended."));
    notice.dismiss();
    EXPECT_EQ(notice.text(), QString());
    // A new connection is no ending.
    store.setConnections({"carl", "dora"});
    EXPECT_EQ(notice.text(), QString());
}

TEST_F(EndedConnectionNoticeTest, AnotherUserSigningInIsNoEnding) {
    // The list empties only because the user changed, so no ending is reported, and the same holds
    // with nobody signed in.
    store.setUid(QStringLiteral("erik"));
    store.setConnections({});
    EXPECT_EQ(notice.text(), QString());
    store.setUid(std::nullopt);
    store.setConnections({});
    EXPECT_EQ(notice.text(), QString());
}
