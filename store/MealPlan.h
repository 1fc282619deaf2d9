#pragma once

#include "platform/Failure.h"
#include "store/ItemChanges.h"
#include "store/MealPlanSnapshot.h"

#include <QObject>

#include <functional>
#include <optional>

class LocalFiles;
class Scheduler;
class Settings;
class SyncLayer;

// What the store needs from the platform: its clock and queues, its files and settings, and the
// sync layer that backs it up and shares it.
struct StoreContext {
    Scheduler& scheduler;
    LocalFiles& files;
    Settings& settings;
    SyncLayer& sync;
    // The clock that stamps saves, which other phones compare with theirs; the scheduler's own
    // when none is given. The CLI runs its delays on a virtual clock that runs minutes ahead.
    const Scheduler* wallClock = nullptr;
};

// The one observable store of the app. It lives on the main thread; screens change its list
// fields and call `save`. Every assignment to a published field notifies, equal values included.
class MealPlan : public QObject {
    Q_OBJECT
    Q_PROPERTY(Table oldShoppingList READ oldShoppingList WRITE setOldShoppingList NOTIFY
                   oldShoppingListChanged)
    Q_PROPERTY(
        Table shoppingList READ shoppingList WRITE setShoppingList NOTIFY shoppingListChanged)
    Q_PROPERTY(Table fridgeList READ fridgeList WRITE setFridgeList NOTIFY fridgeListChanged)
    Q_PROPERTY(QStringList stores READ stores WRITE setStores NOTIFY storesChanged)
    Q_PROPERTY(QStringList shoppingSections READ shoppingSections WRITE setShoppingSections NOTIFY
                   shoppingSectionsChanged)
    Q_PROPERTY(QStringList fridgeSections READ fridgeSections WRITE setFridgeSections NOTIFY
                   fridgeSectionsChanged)
    Q_PROPERTY(QStringList shoppingSuggestions READ shoppingSuggestions WRITE setShoppingSuggestions
                   NOTIFY shoppingSuggestionsChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(int undoDepth READ undoDepth NOTIFY mealPlanStackChanged)
    Q_PROPERTY(QString uid READ uidText NOTIFY uidChanged)
    Q_PROPERTY(QString email READ emailText NOTIFY emailChanged)
    Q_PROPERTY(
        QStringList connections READ connections WRITE setConnections NOTIFY connectionsChanged)
    Q_PROPERTY(bool shoppingUpdated READ shoppingUpdated WRITE setShoppingUpdated NOTIFY
                   shoppingUpdatedChanged)
    Q_PROPERTY(QStringList partnersNotTakingChanges READ partnersNotTakingChanges NOTIFY
                   partnersNotTakingChangesChanged)

public:
    // Empty error on success.
    using SaveCompletion = std::function<void(const std::optional<Failure>& error)>;
    using LoadCompletion = std::function<void(const MealPlanSnapshot& loaded)>;

    explicit MealPlan(StoreContext context, QObject* parent = nullptr);

    // The ten list fields.
    const Table& oldShoppingList() const { return lists_.oldShoppingList; }
    const Table& shoppingList() const { return lists_.shoppingList; }
    const Table& fridgeList() const { return lists_.fridgeList; }
    const TextList& stores() const { return lists_.stores; }
    const TextList& shoppingSections() const { return lists_.shoppingSections; }
    const TextList& fridgeSections() const { return lists_.fridgeSections; }
    const TextList& shoppingSuggestions() const { return lists_.shoppingSuggestions; }
    const Mapping& sectionMapping() const { return lists_.sectionMapping; }
    const Mapping& imageMapping() const { return lists_.imageMapping; }
    const Mapping& imageSyncMapping() const { return lists_.imageSyncMapping; }
    void setOldShoppingList(const Table& value);
    // A changed list whose rows keep the ids of the rows they were (equal rows first, then rows
    // of the same name); rows new to the list get new ids.
    void setShoppingList(const Table& value);
    void setFridgeList(const Table& value);
    // A changed list with the ids of its rows, for callers that know which item each row is.
    void setShoppingList(const Table& value, const QStringList& ids);
    void setFridgeList(const Table& value, const QStringList& ids);
    const QStringList& shoppingIds() const { return lists_.shoppingIds; }
    const QStringList& fridgeIds() const { return lists_.fridgeIds; }
    // The row of the item with this id, or -1 when it is gone.
    int shoppingRowOf(const QString& id) const { return int(lists_.shoppingIds.indexOf(id)); }
    int fridgeRowOf(const QString& id) const { return int(lists_.fridgeIds.indexOf(id)); }
    void setStores(const TextList& value);
    void setShoppingSections(const TextList& value);
    void setFridgeSections(const TextList& value);
    void setShoppingSuggestions(const TextList& value);
    void setSectionMapping(const Mapping& value);
    void setImageMapping(const Mapping& value);
    void setImageSyncMapping(const Mapping& value);

    bool isDownloading() const { return isDownloading_; }
    void setIsDownloading(bool value);
    const MealPlanStack& mealPlanStack() const { return mealPlanStack_; }
    int undoDepth() const { return int(mealPlanStack_.items.size()); }

    const std::optional<QString>& uid() const { return uid_; }
    const std::optional<QString>& email() const { return email_; }
    QString uidText() const { return uid_.value_or(QString()); }
    QString emailText() const { return email_.value_or(QString()); }
    void setUid(const std::optional<QString>& value);
    void setEmail(const std::optional<QString>& value);

    const TextList& connections() const { return connections_; }
    void setConnections(const TextList& value);
    const Mapping& connectionMailMapping() const { return connectionMailMapping_; }
    void setConnectionMailMapping(const Mapping& value);
    bool shoppingUpdated() const { return shoppingUpdated_; }
    void setShoppingUpdated(bool value);
    // Connected users whose phones take no changes now (their queue on the server is full): what
    // this phone sends them waits.
    const QStringList& partnersNotTakingChanges() const { return partnersNotTakingChanges_; }
    void setPartnersNotTakingChanges(const QStringList& uids);

    // When the lists were last saved (StateStamp); silent.
    StateStamp internalStamp() const { return internalStamp_; }
    void setInternalStamp(const StateStamp& stamp) { internalStamp_ = stamp; }
    bool queuedSave() const { return queuedSave_; }
    // The connections watcher has answered for the signed-in user: an empty `connections` then
    // means no connections rather than not known yet.
    bool connectionsKnown() const { return connectionsKnown_; }
    void setConnectionsKnown(bool known) { connectionsKnown_ = known; }

    // A copy for background work: the ten lists, `uid` and `connections`, nothing else.
    MealPlanSnapshot makeSnapshot() const;
    // Assigns the ten list fields of a loaded state, in order, each one notifying, then tells
    // that the lists were handed over (`listsTakenOver`).
    void takeOverLists(const MealPlanSnapshot& loaded);
    // Takes over lists that sync merged (another phone's changes): only the lists that differ
    // are assigned; the undo stack keeps the user's own changes.
    void takeOverMergedLists(const MealPlanSnapshot& merged);

    // Writes the ten files on the background queue and then shares the change with connected
    // users. While the store is busy (a write or a load) the request waits for it: the saves
    // that waited make one write when it ends, of the state current then, and each completion
    // hears its outcome.
    void save(SaveCompletion completion);
    // As `save`, without change messages and without completion.
    Q_INVOKABLE void saveLocally();
    // As `saveLocally`, for callers that must learn whether the files were written.
    void saveLocally(SaveCompletion completion);
    // Reads the ten files on the background queue into a fresh store, puts it on the undo stack
    // and hands it to `completion` on the main thread.
    void loadLocalData(LoadCompletion completion);
    // Returns the lists to the state before the latest step on the undo stack: a change of the
    // user's own or a load (received changes, a restore). The entry on top of the stack is the
    // current state, so going back needs two entries; the restored state stays on top.
    Q_INVOKABLE void undo();

    // The undo stack keeps this many states; the oldest goes first.
    static constexpr int undoLimit = 50;

    // One change of the user's own (an add, a check-off, an edit, a section or history change)
    // as one undo step. Open it before the lists change; when the outermost open change ends and
    // the lists differ, the new state goes on top of the undo stack (preceded by the state before
    // the change when the top is not that state). Nested changes make a single step.
    class UserChange {
    public:
        explicit UserChange(MealPlan& store);
        ~UserChange();
        UserChange(const UserChange&) = delete;
        UserChange& operator=(const UserChange&) = delete;

    private:
        MealPlan& store_;
        MealPlanSnapshot before_;
    };
    // The standard completion of screens: nothing on success; an error is reported through
    // `saveFailed`.
    SaveCompletion standardCompletion();

    Q_INVOKABLE void uploadBackup();
    // As `uploadBackup`; `written` runs once the backend has the upload, or at once when there is
    // nothing to upload.
    void uploadBackup(std::function<void()> written);
    void watchBackupTimestamp();
    void watchConnections(std::function<void(const QString& uid, const QString& email)> onPending);
    // Sends this store's lists to one user as change messages.
    void sendListsTo(const QString& recipient);
    // Joins the lists that `requester` sent with its connection request into this store's, then
    // saves, shares and sends them to the requester (the approval of a request).
    void mergeWaitingListsOf(const QString& requester);

    const StoreContext& context() const { return context_; }

    // The user who owns the local lists (empty: they were made while nobody was signed in).
    static inline const QString ownerKey = QStringLiteral("localListsOwner");
    // Hands the signed-in user, or nobody, to the store at once, and ends the previous user's
    // watchers. A user other than the owner of the local lists starts from time 0 with no
    // connections and no undo history, and nothing is uploaded or sent for them until their first
    // backup check has been answered.
    void changeUser(const std::optional<QString>& uid, const std::optional<QString>& email);
    bool awaitingFirstBackupCheck() const { return awaitingFirstBackupCheck_; }
    // The answer for a user new to this phone who has no backup: lists made while signed out stay
    // theirs, another user's lists give way to the defaults.
    void adoptLocalLists();
    // Hands over the lists of a restored backup. For a user new to this phone, shopping rows
    // typed while signed out are appended to them rather than lost.
    void takeOverRestoredLists(const MealPlanSnapshot& restored);

Q_SIGNALS:
    void oldShoppingListChanged();
    void shoppingListChanged();
    void fridgeListChanged();
    void storesChanged();
    void shoppingSectionsChanged();
    void fridgeSectionsChanged();
    void shoppingSuggestionsChanged();
    void sectionMappingChanged();
    void imageMappingChanged();
    void imageSyncMappingChanged();
    void isDownloadingChanged();
    void mealPlanStackChanged();
    void uidChanged();
    void emailChanged();
    void connectionsChanged();
    void connectionMailMappingChanged();
    void shoppingUpdatedChanged();
    void partnersNotTakingChangesChanged();
    // The ten lists were replaced by a loaded state: at start-up, after a restore, after received
    // changes and after an undo.
    void listsTakenOver();
    // Which items an assignment of `shoppingList` or `fridgeList` added, changed or removed
    // (after the list's own change signal); assignments that change nothing send none.
    void shoppingItemsChanged(const ItemChanges& changes);
    void fridgeItemsChanged(const ItemChanges& changes);
    // A change of the user's own went onto the undo stack (after `mealPlanStackChanged`).
    void userChangeRecorded();
    // A save through the standard completion failed.
    void saveFailed(const QString& error);

private:
    void requestSave(bool share, SaveCompletion completion);
    void writeFiles(SaveCompletion completion);
    void recordForSync(bool share);
    void recordUserChange(const MealPlanSnapshot& before);
    // Puts a state on top of the undo stack, dropping the oldest beyond `undoLimit`.
    void pushUndoState(const MealPlanSnapshot& state);
    void becomeOwner();

    StoreContext context_;
    MealPlanSnapshot lists_;
    StateStamp internalStamp_;
    bool isDownloading_ = false;
    bool queuedSave_ = false;
    QList<SaveCompletion> waitingCompletions_;
    MealPlanStack mealPlanStack_;
    int openUserChanges_ = 0;
    std::optional<QString> uid_;
    std::optional<QString> email_;
    TextList connections_;
    Mapping connectionMailMapping_;
    bool shoppingUpdated_ = false;
    QStringList partnersNotTakingChanges_;
    bool connectionsKnown_ = false;
    bool awaitingFirstBackupCheck_ = false;
    bool keepsSignedOutLists_ = false;
};
