/*
 * Loads this installation's 32-byte secret from "secret.key" in the data folder, or creates it
 * there, and supplies the HMAC, hex and base64url helpers used for derived keys and tokens.
 * Creation writes a fresh random secret to a temporary file, flushes it to disk and hard-links it
 * into place, so instances starting together end up with one secret.
 */
#include "auth/ServerSecret.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::server {

namespace {

// Calls read again until size bytes have arrived, since one read may return fewer; an interrupted
// call is retried, while end of file or any other error gives false.
bool readAll(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ServerSecret ServerSecret::loadOrCreate(const std::string& dataDir) {
    const std::string file = dataDir + "/secret.key";
    Key256 secret{};
    // With O_NOFOLLOW, a symbolic link at this name fails to open with an error other than ENOENT,
    // which throws below instead of reading through the link.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat info {};
        // The file must be a regular file of exactly 32 bytes. A shorter, longer or unreadable
        // file throws rather than being replaced, so an existing secret is never swapped for a new
        // one.
        const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        info.st_size == static_cast<off_t>(secret.size()) &&
                        readAll(fd, secret.data(), secret.size());
        ::close(fd);
        if (!ok) {
            throw std::runtime_error("the secret file is unreadable or damaged: " + file);
        }
        // Any group or other permission bits are cleared back to 0600; the result of chmod is not
        // checked.
        if ((info.st_mode & 077) != 0) {
            ::chmod(file.c_str(), 0600);
        }
        return ServerSecret(secret);
    }
    if (errno != ENOENT) {
        throw std::runtime_error("cannot open the secret file: " + file);
    }
    randombytes_buf(secret.data(), secret.size());
    // The process id keeps the temporary names of different instances apart; removing the name
    // first clears one left by an earlier run with the same id, which O_EXCL would refuse.
    const std::string temp = file + ".new." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 ||
        ::write(fd, secret.data(), secret.size()) != static_cast<ssize_t>(secret.size()) ||
        ::fsync(fd) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot write the secret file: " + file);
    }
    ::close(fd);
    // link, unlike rename, never replaces: when instances sharing the folder start together,
    // the first secret written stays, and the others read it.
    // (A file system without hard links gets the rename.)
    if (::link(temp.c_str(), file.c_str()) != 0) {
        if (errno == EEXIST) {
            ::unlink(temp.c_str());
            // Another instance linked its secret first; calling again reads and returns that one.
            return loadOrCreate(dataDir);
        }
        if (::rename(temp.c_str(), file.c_str()) != 0) {
            ::unlink(temp.c_str());
            throw std::runtime_error("cannot write the secret file: " + file);
        }
        return ServerSecret(secret);
    }
    ::unlink(temp.c_str());
    return ServerSecret(secret);
}

Key256 ServerSecret::derive(std::string_view purpose) const {
    return hmacSha256(secret_, purpose);
}

// The output fills Key256 exactly, as HMAC-SHA256 gives 32 bytes.
Key256 hmacSha256(const Key256& key, std::string_view data) {
    Key256 out{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &size);
    return out;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    // sodium_bin2hex writes a terminating NUL, hence the extra byte that pop_back removes: 4 bytes
    // give 8 digits.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

std::string base64Url(std::string_view bytes) {
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length includes a terminating NUL; trimming to strlen keeps only the characters,
    // so 32 bytes give 43.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool fromBase64Url(std::string_view text, std::string& bytes) {
    // Decoding never gives more bytes than the text has characters, so text.size() bounds the
    // output. With no characters to ignore, anything outside the URL-safe alphabet fails the
    // decode.
    bytes.assign(text.size(), '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return false;
    }
    bytes.resize(size);
    return true;
}

} // namespace kestrova::server
