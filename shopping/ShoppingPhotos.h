#pragma once

#include "platform/Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class Documents;
class FileStore;
class MealPlan;
class PhotoUploads;

// The photos of shopping rows: a new photo is written as a JPEG file into the documents folder,
// referenced by its row (cell 4, the file's URL text, written by whoever takes `rowImageChosen`)
// and by its name (`imageMapping`), and
// uploaded to the file store under "shared/<uid>/<uid>_<file name>"; a row shown on another phone
// finds its photo locally (the reference itself, the documents folder, `imageSyncMapping`) or
// downloads it from the own folder or a connected user's folder into a file of its own.
//
// A reference is only ever cleared on a definite answer: the file store said "not found" for the
// own folder and the phone knows it has no connections. Network errors, a phone whose connections
// have not arrived yet and a signed-out phone show no photo and keep the reference.
class ShoppingPhotos : public QObject {
    Q_OBJECT
public:
    // The JPEG bytes of a picture, or nothing when it cannot be encoded. Runs on the background
    // queue.
    using Encoder = std::function<std::optional<QByteArray>()>;
    // Encodes the picture file at a local path (the pick of a picture).
    using FileEncoder = std::function<std::optional<QByteArray>(const QString& picturePath)>;
    // The local file that shows a photo, or nothing. On the main thread.
    using Shown = std::function<void(const std::optional<QString>& localPath)>;

    enum class Remote { Exists, Missing, Unknown };

    struct Context {
        MealPlan& store;
        Scheduler& scheduler;
        const Documents& documents;
        // Nothing when no backend is configured: photos then stay on the phone.
        FileStore* files;
        // The uploads that wait for the file store; nothing without a backend.
        PhotoUploads* uploads;
        FileEncoder fileEncoder;
    };

    // The largest photo the server takes (its body limit for uploads).
    static constexpr qint64 uploadLimit = 20 * 1024 * 1024;

    explicit ShoppingPhotos(Context context, QObject* parent = nullptr);

    // A new photo for the row of the item `itemId`, named `product`.
    // `stored` gets the new reference, or nothing when the picture could not be encoded or
    // written (then nothing refers to it).
    void storeShoppingPhoto(const QString& itemId, const QString& product, Encoder encode,
                            std::function<void(const std::optional<QString>&)> stored = {});
    // Where the picture dialog opens: the user's pictures folder, else the home folder.
    Q_INVOKABLE static QUrl picturesFolder();
    // The picture file at `picture` (a local path or file URL), encoded by the file encoder.
    Q_INVOKABLE void storePictureFile(const QString& itemId, const QString& product,
                                      const QString& picture);
    // Queues the upload of the photo file of `reference` for `uid`; it goes out until the file
    // store takes it. False when it cannot go out at all (no backend, over the upload limit): the
    // photo then stays on this phone.
    bool uploadShoppingPhoto(const QString& uid, const QString& reference,
                             const QString& localPath);
    // Finds or downloads the photo of `reference` for the row; `shown` gets its local file.
    void loadShoppingPhoto(const QString& itemId, const QString& reference, Shown shown);
    // As above for views: the answer comes as `photoShown`.
    Q_INVOKABLE void showPhoto(const QString& itemId, const QString& reference);
    // The trash button: the row loses its reference; files and mappings stay.
    Q_INVOKABLE void removeShoppingPhoto(const QString& itemId);
    void fetchRemotePhoto(const QString& itemId, const QString& reference, Shown shown);
    void remotePhotoExists(const QString& uid, const QString& reference,
                           std::function<void(Remote)> answer);
    // Downloads into a new local file, once more 1 s after a failure.
    void downloadPhotoFile(const QString& uid, const QString& itemId, const QString& reference,
                           Shown shown);

    // Seconds since 1970 in their shortest decimal form that reads back exactly, with ".jpg".
    static QString photoFileName(Scheduler::Clock::time_point at);
    // "shared/<uid>/<uid>_<file name of the reference>".
    static QString remoteObjectPath(const QString& uid, const QString& reference);
    // The file name of a reference, or empty when it names no plain file.
    static QString referenceFileName(const QString& reference);

Q_SIGNALS:
    // The row of the item `itemId` refers to `image` now (null: to no photo); `withMessages` when
    // connected users are told, else the change is only kept on this phone.
    void rowImageChosen(const QString& itemId, const QVariant& image, bool withMessages);
    // The local file of a reference that a view asked for; empty when there is none to show.
    void photoShown(const QString& reference, const QString& localPath);

private:
    // A readable local file for the reference, looked up in the documents folder only.
    static std::optional<QString> localCopy(const Documents& documents, const QString& reference,
                                            const std::optional<QString>& synced);
    // A fresh name in the documents folder, not taken by any file there yet.
    QString newPhotoFileName() const;
    void tryConnection(const QStringList& connections, int index, const QString& itemId,
                       const QString& reference, Shown shown);
    void download(const QString& uid, const QString& reference, const QString& localPath,
                  bool isRetry, std::function<void(bool)> done);
    // Writes the row's image cell only while the row still holds `expected`.
    void updateRowHolding(const QString& itemId, const QString& expected,
                          const std::optional<QString>& reference, bool withMessages);

    Context context_;
};
