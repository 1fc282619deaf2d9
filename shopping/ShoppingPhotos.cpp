/*
 * Stores, uploads, finds and downloads the photos of shopping rows. A new photo is encoded and
 * written on the background queue; back on the main thread it is recorded in the name mapping,
 * queued for upload when a user is signed in, and announced through `rowImageChosen`, whose
 * receiver writes the row. Showing a photo first looks for a readable local file by the
 * reference's file name. It then asks the file store about the own folder, then each connection in
 * turn, and downloads from the first that has it. Every callback that returns to the main thread
 * first checks a `QPointer` to this object, so the answer is dropped once the object is destroyed.
 */
#include "shopping/ShoppingPhotos.h"

#include "platform/Delays.h"
#include "platform/Documents.h"
#include "platform/FileStore.h"
#include "platform/PicturesFolder.h"
#include "shopping/PhotoUploads.h"
#include "shopping/ShoppingRows.h"
#include "store/MealPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QUrl>

ShoppingPhotos::ShoppingPhotos(Context context, QObject* parent)
    : QObject(parent)
    , context_(std::move(context)) {}

// Microseconds since the epoch become seconds as a double, printed in the shortest form that reads
// back. For example, 12.5 s gives "12.5.jpg" and exactly 12 s gives "12.0.jpg".
QString ShoppingPhotos::photoFileName(Scheduler::Clock::time_point at) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    const double seconds = double(micros) / 1e6;
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.')) {
        text += QStringLiteral(".0"); // whole seconds still carry their point
    }
    return text + QStringLiteral(".jpg");
}

QString ShoppingPhotos::referenceFileName(const QString& reference) {
    const QUrl url(reference);
    const QString name = url.isValid() ? url.fileName() : QString();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(u'/') || name.contains(u'\\')) {
        return {};
    }
    return name;
}

// Example: uid "u1" and a reference ending in "/1.5.jpg" give "shared/u1/u1_1.5.jpg". An unusable
// reference leaves the path ending in "u1_", so `fetchRemotePhoto` checks the file name before any
// lookup.
QString ShoppingPhotos::remoteObjectPath(const QString& uid, const QString& reference) {
    return QStringLiteral("shared/") + uid + u'/' + uid + u'_' + referenceFileName(reference);
}

QString ShoppingPhotos::newPhotoFileName() const {
    // Two photos within the same microsecond would share a name; the later one moves on.
    auto at = context_.scheduler.now();
    QString name = photoFileName(at);
    // Steps 1 ms at a time until no file in the documents folder has the name; for example, if
    // "12.5.jpg" exists, the next try is "12.501.jpg".
    while (QFileInfo::exists(context_.documents.pathOf(name))) {
        at += std::chrono::milliseconds(1);
        name = photoFileName(at);
    }
    return name;
}

void ShoppingPhotos::storeShoppingPhoto(const QString& itemId, const QString& product,
                                        Encoder encode,
                                        std::function<void(const std::optional<QString>&)> stored) {
    // Name, path and reference are fixed on the main thread before the background job, so the
    // reference handed on always matches the file written.
    const QString name = newPhotoFileName();
    const QString path = context_.documents.pathOf(name);
    const QString reference = QUrl::fromLocalFile(path).toString();
    QPointer self(this);
    context_.scheduler.inBackground([self, encode = std::move(encode), stored, name, path,
                                     reference, itemId, product, &documents = context_.documents,
                                     &scheduler = context_.scheduler] {
        // A picture that cannot be encoded or written stops here, before anything refers to it.
        const std::optional<QByteArray> bytes = encode ? encode() : std::nullopt;
        // A missing encoder, an encoder that returns nothing, or one that returns no bytes leaves
        // `written` false, and `stored` then gets nothing.
        const bool written = bytes && !bytes->isEmpty() && !documents.writeBytes(name, *bytes);
        // The store and the signals are only touched here on the main thread, after the file has
        // been written.
        scheduler.onMain([self, written, stored, path, reference, itemId, product] {
            if (!self) {
                return;
            }
            if (!written) {
                if (stored) {
                    stored(std::nullopt);
                }
                return;
            }
            MealPlan& store = self->context_.store;
            // Without a signed-in user there is no upload, but the photo is still mapped and set
            // on the row.
            if (store.uid()) {
                self->uploadShoppingPhoto(*store.uid(), reference, path);
            }
            // The mapping is keyed by the lower-case product, so a later row with the same name in
            // any case can find this photo.
            Mapping names = store.imageMapping();
            names.insert(product.toLower(), reference);
            store.setImageMapping(names);
            // `withMessages` true: connected users are told of the row's new reference.
            Q_EMIT self->rowImageChosen(itemId, reference, true);
            if (stored) {
                stored(reference);
            }
        });
    });
}

QUrl ShoppingPhotos::picturesFolder() {
    return ::picturesFolder();
}

void ShoppingPhotos::storePictureFile(const QString& itemId, const QString& product,
                                      const QString& picture) {
    const QUrl url(picture);
    // A file URL becomes its local path; any other text is taken as a path as it stands.
    const QString path = url.isLocalFile() ? url.toLocalFile() : picture;
    // The encoder is captured by value, so the background job does not reach back into `context_`;
    // without an encoder the photo is not stored.
    FileEncoder encoder = context_.fileEncoder;
    storeShoppingPhoto(itemId, product, [encoder, path]() -> std::optional<QByteArray> {
        return encoder ? encoder(path) : std::nullopt;
    });
}

bool ShoppingPhotos::uploadShoppingPhoto(const QString& uid, const QString& reference,
                                         const QString& localPath) {
    // Over the server's limit the upload could only fail: the photo stays on this phone.
    if (!context_.uploads || QFileInfo(localPath).size() > uploadLimit) {
        return false;
    }
    context_.uploads->add({uid, remoteObjectPath(uid, reference), QFileInfo(localPath).fileName()});
    return true;
}

std::optional<QString> ShoppingPhotos::localCopy(const Documents& documents,
                                                 const QString& reference,
                                                 const std::optional<QString>& synced) {
    // Only files of the documents folder are read: a reference comes from other phones too,
    // and must not make this phone show any other file. A reference whose folder moved (a
    // restore, a reinstall) is found by its file name.
    for (const std::optional<QString>& candidate : {std::optional(reference), synced}) {
        if (!candidate) {
            continue;
        }
        const QString name = referenceFileName(*candidate);
        if (name.isEmpty()) {
            continue;
        }
        const QString path = documents.pathOf(name);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
            return path;
        }
    }
    return std::nullopt;
}

void ShoppingPhotos::loadShoppingPhoto(const QString& itemId, const QString& reference,
                                       Shown shown) {
    // The synced entry is read here on the main thread, so the background job never touches the
    // store.
    const std::optional<QString> synced =
        context_.store.imageSyncMapping().contains(reference)
            ? std::optional(context_.store.imageSyncMapping().value(reference))
            : std::nullopt;
    QPointer self(this);
    context_.scheduler.inBackground([self, itemId, reference, synced, shown,
                                     &documents = context_.documents,
                                     &scheduler = context_.scheduler] {
        const std::optional<QString> local = localCopy(documents, reference, synced);
        scheduler.onMain([self, local, itemId, reference, shown] {
            if (!self) {
                return;
            }
            // Without a local copy the remote search takes over, and it also ends by calling
            // `shown`.
            if (local) {
                shown(local);
            } else {
                self->fetchRemotePhoto(itemId, reference, shown);
            }
        });
    });
}

void ShoppingPhotos::showPhoto(const QString& itemId, const QString& reference) {
    QPointer self(this);
    loadShoppingPhoto(itemId, reference,
                      [self, reference](const std::optional<QString>& localPath) {
                          if (self) {
                              Q_EMIT self->photoShown(reference, localPath.value_or(QString()));
                          }
                      });
}

void ShoppingPhotos::removeShoppingPhoto(const QString& itemId) {
    // A null image with `withMessages` true tells connected users that the row lost its photo.
    Q_EMIT rowImageChosen(itemId, QVariant(), true);
}

void ShoppingPhotos::fetchRemotePhoto(const QString& itemId, const QString& reference,
                                      Shown shown) {
    const MealPlan& store = context_.store;
    // Signed out (or without backend) the photo cannot be looked for; the reference stays for
    // the connected users who can.
    if (!store.uid() || !context_.files || referenceFileName(reference).isEmpty()) {
        shown(std::nullopt);
        return;
    }
    const QString uid = *store.uid();
    QPointer self(this);
    // The own folder is asked first; only a definite `Missing` leads on to the connections.
    remotePhotoExists(uid, reference, [self, uid, itemId, reference, shown](Remote own) {
        if (!self) {
            return;
        }
        if (own == Remote::Exists) {
            self->downloadPhotoFile(uid, itemId, reference, shown);
            return;
        }
        const MealPlan& live = self->context_.store;
        // The store is read again because the answer comes later: an unknown answer, connections
        // not yet loaded, or a different user by now ends the search without touching the row.
        if (own == Remote::Unknown || !live.connectionsKnown() || live.uid() != uid) {
            shown(std::nullopt); // tried again at the next display
            return;
        }
        if (live.connections().isEmpty()) {
            // The one place a reference is cleared: `Missing` in the own folder and no
            // connections. `updateRowHolding` writes null only if the row still holds this
            // reference.
            self->updateRowHolding(itemId, reference, std::nullopt, true);
            shown(std::nullopt);
            return;
        }
        self->tryConnection(live.connections(), 0, itemId, reference, shown);
    });
}

// Asks the connections in order, moving on after any answer but `Exists`, `Unknown` included. For
// example, with [a, b], `Missing` from a and `Exists` from b downloads from b's folder.
void ShoppingPhotos::tryConnection(const QStringList& connections, int index, const QString& itemId,
                                   const QString& reference, Shown shown) {
    if (index >= connections.size()) {
        shown(std::nullopt); // nobody has it: the row keeps its reference
        return;
    }
    const QString uid = connections.at(index);
    QPointer self(this);
    remotePhotoExists(uid, reference,
                      [self, connections, index, uid, itemId, reference, shown](Remote answer) {
                          if (!self) {
                              return;
                          }
                          if (answer == Remote::Exists) {
                              self->downloadPhotoFile(uid, itemId, reference, shown);
                          } else {
                              self->tryConnection(connections, index + 1, itemId, reference, shown);
                          }
                      });
}

void ShoppingPhotos::remotePhotoExists(const QString& uid, const QString& reference,
                                       std::function<void(Remote)> answer) {
    // Existence is judged by whether a download address can be had; only a `NotFound` failure
    // counts as `Missing`, and any other failure counts as `Unknown`.
    context_.files->downloadAddress(
        remoteObjectPath(uid, reference),
        [answer](const std::optional<Failure>& error, const QUrl&) {
            if (!error) {
                answer(Remote::Exists);
            } else {
                answer(error->code == Failure::NotFound ? Remote::Missing : Remote::Unknown);
            }
        });
}

void ShoppingPhotos::downloadPhotoFile(const QString& uid, const QString& itemId,
                                       const QString& reference, Shown shown) {
    // A phone that never saved anything has no documents folder yet.
    QDir().mkpath(context_.documents.folder());
    // A fresh local name is used, so the download does not replace a file already in the folder.
    const QString path = context_.documents.pathOf(newPhotoFileName());
    QPointer self(this);
    download(uid, reference, path, false, [self, path, itemId, reference, shown](bool ok) {
        if (!self) {
            return;
        }
        if (!ok) {
            shown(std::nullopt);
            return;
        }
        Scheduler& scheduler = self->context_.scheduler;
        scheduler.inBackground([self, path, itemId, reference, shown, &scheduler] {
            QFile file(path);
            // A download reported as successful still counts only if the file opens and is not
            // empty.
            const bool readable = file.open(QIODevice::ReadOnly) && file.size() > 0;
            scheduler.onMain([self, readable, path, itemId, reference, shown] {
                if (!self) {
                    return;
                }
                if (!readable) {
                    shown(std::nullopt);
                    return;
                }
                MealPlan& store = self->context_.store;
                // Maps the reference to the new local URL; `localCopy` tries that entry when the
                // reference's own file name is not in the folder.
                Mapping synced = store.imageSyncMapping();
                synced.insert(reference, QUrl::fromLocalFile(path).toString());
                store.setImageSyncMapping(synced);
                // Expected and new reference are the same, with `withMessages` false, so the row
                // is rewritten only on this phone; if the row changed meanwhile, the store is
                // still saved so the sync mapping persists.
                self->updateRowHolding(itemId, reference, reference, false);
                shown(path);
            });
        });
    });
}

void ShoppingPhotos::download(const QString& uid, const QString& reference,
                              const QString& localPath, bool isRetry,
                              std::function<void(bool)> done) {
    QPointer self(this);
    context_.files->download(
        remoteObjectPath(uid, reference), localPath,
        [self, uid, reference, localPath, isRetry, done](const std::optional<Failure>& error) {
            if (!self) {
                return;
            }
            // Success, or the result of the single retry, goes to `done`; a first failure
            // schedules the same download once more after `Delays::photoDownloadRetry`, with
            // `isRetry` set.
            if (!error || isRetry) {
                done(!error);
                return;
            }
            self->context_.scheduler.onMainAfter(
                Delays::photoDownloadRetry, [self, uid, reference, localPath, done] {
                    if (self) {
                        self->download(uid, reference, localPath, true, done);
                    }
                });
        });
}

void ShoppingPhotos::updateRowHolding(const QString& itemId, const QString& expected,
                                      const std::optional<QString>& reference, bool withMessages) {
    // The row may have changed its photo meanwhile (on this phone or another): it keeps that.
    MealPlan& store = context_.store;
    // An item that is gone gives a negative index, and then no image is written.
    const int index = store.shoppingRowOf(itemId);
    const bool holds =
        index >= 0 && ShoppingRows::imageUrl(store.shoppingList().at(index)) == expected;
    // With `withMessages` true and a row that no longer holds `expected`, nothing happens at all.
    if (holds) {
        Q_EMIT rowImageChosen(itemId, reference ? QVariant(*reference) : QVariant(), withMessages);
    } else if (!withMessages) {
        store.saveLocally(); // what was learnt (the local copy) is kept all the same
    }
}
