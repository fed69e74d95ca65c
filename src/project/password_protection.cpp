/*
 * Seals a project's password with libsodium's secretbox under a random key kept in a file of its
 * own, and opens it again. ProtectPassword loads that key, or makes it when there is none, and
 * returns a prefix followed by base64 text. UnprotectPassword reverses this but only reads the
 * key, since a newly made one could not open older text. Both refuse a key whose file or folder
 * group or others can write. The key file is the state they share, so replacing it makes every
 * password sealed before unreadable.
 */
#include "project/password_protection.h"

#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "platform/user_config.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvn {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key bytes{};
    ~KeyHolder() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Set by ReadKey for a key that others could have replaced; no errno has this value.
constexpr int kKeyOpenToOthers = -1;

// Mode 0664 gives true, 0644 gives false.
bool WritableByOthers(const struct stat& info)
{
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string OpenToOthersText(const std::string& path, bool folder)
{
    return path + ": the key " + (folder ? "folder" : "file") +
           " can be written by group or others, so the key cannot be trusted; run chmod go-w " + path +
           " and enter the passwords again";
}

bool ReadKey(const std::string& path, Key& key, int& error)
{
    const OwnedFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        error = errno;
        return false;
    }
    // Checked on the open descriptor, so the mode belongs to the very file that is read below,
    // even if the path is renamed meanwhile.
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || WritableByOthers(info)) {
        error = kKeyOpenToOthers;
        return false;
    }
    // One byte more than a key, so a file that is too long shows: with 32-byte keys, a 40-byte
    // file fills 33 bytes and fails the size test, while a good file stops at 32.
    std::array<unsigned char, crypto_secretbox_KEYBYTES + 1> buffer{};
    std::size_t filled = 0;
    ssize_t got = 0;
    while (filled < buffer.size() &&
           (got = ::read(file.get(), buffer.data() + filled, buffer.size() - filled)) > 0)
        filled += static_cast<std::size_t>(got);
    // Set on success as well, so error means something only when the result is false.
    error = got < 0 ? errno : EINVAL; // a key file of any other length is damaged
    const bool complete = got >= 0 && filled == key.size();
    if (complete)
        std::memcpy(key.data(), buffer.data(), key.size());
    sodium_memzero(buffer.data(), buffer.size());
    return complete;
}

// A new key goes to a private temporary file first and is linked into place only when complete,
// so two programs starting at once agree on one key and no one ever reads half a key.
WithReason<> CreateKey(const std::string& path, Key& key)
{
    // Beside the final path, because a hard link cannot cross file systems; mkstemp replaces the
    // X's in place.
    std::string temporary = path + ".XXXXXX";
    OwnedFile file(::mkstemp(temporary.data()));
    if (!file)
        return std::unexpected(path + ": " + SystemErrorText(errno));
    randombytes_buf(key.data(), key.size());
    const bool written = ::fchmod(file.get(), 0600) == 0 &&
                         ::write(file.get(), key.data(), key.size()) == ssize_t(key.size()) &&
                         ::fsync(file.get()) == 0;
    // Saved at once, since closing the file may change errno.
    const int writeError = errno;
    file.reset();
    // Unlike rename, link fails with EEXIST when the name is taken, so a key already there is
    // never overwritten.
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked)
        return {};
    // The random key made above is dropped here for the one in the file, which is what later runs
    // will read.
    int readError = 0;
    if (written && linkError == EEXIST && ReadKey(path, key, readError))
        return {}; // another run made the key a moment ago
    return std::unexpected(path + ": " + SystemErrorText(written ? linkError : writeError));
}

WithReason<> LoadOrCreateKey(Key& key)
{
    const std::string path = PasswordKeyPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat folderInfo;
    // A folder that cannot be examined, such as one not made yet, passes here; a missing one is
    // created further down.
    if (::stat(folder.c_str(), &folderInfo) == 0 && WritableByOthers(folderInfo))
        return std::unexpected(OpenToOthersText(folder, true));
    int error = 0;
    if (ReadKey(path, key, error))
        return {};
    if (error == kKeyOpenToOthers)
        return std::unexpected(OpenToOthersText(path, false));
    if (error != ENOENT) {
        // Never replace a key that exists: passwords of other projects depend on it.
        return std::unexpected(
            path + ": " +
            (error == EINVAL ? std::string("the key file is damaged") : SystemErrorText(error)));
    }
    if (WithReason<> made = MakePrivateFolders(folder); !made)
        return made;
    return CreateKey(path, key);
}

bool SodiumReady()
{
    // sodium_init returns 1 when already started, so calling this before each use does no harm.
    return sodium_init() >= 0;
}

} // namespace

std::string PasswordKeyPath()
{
    return UserConfigFolder() + "/password.key";
}

bool IsProtectedPassword(std::string_view stored)
{
    return stored.starts_with(kProtectedPasswordPrefix);
}

void GuardPasswordInMemory()
{
    ::prctl(PR_SET_DUMPABLE, 0);
}

WithReason<std::string> ProtectPassword(const std::string& password)
{
    // An empty password is stored as empty text and needs no key.
    if (password.empty())
        return std::string();
    GuardPasswordInMemory();
    if (!SodiumReady())
        return std::unexpected("the encryption library could not be started");
    KeyHolder key;
    if (WithReason<> loaded = LoadOrCreateKey(key.bytes); !loaded)
        return std::unexpected(std::move(loaded.error()));
    // Nonce, then tag and ciphertext: 24 + 16 + 8 = 48 bytes for an 8-character password, which
    // become 64 base64 characters.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      password.size());
    unsigned char* nonce = sealed.data();
    // A fresh nonce for each call, as secretbox requires under one key; the same password
    // therefore gives different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce,
                          key.bytes.data());
    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing NUL, which must not reach the project file.
    text.resize(std::strlen(text.c_str()));
    return std::string(kProtectedPasswordPrefix) + text;
}

// Changes password only when it returns true; on false the caller still holds the old value and
// has to clear it.
bool UnprotectPassword(const std::string& stored, std::string& password)
{
    if (!stored.empty())
        GuardPasswordInMemory();
    // Text without the prefix is taken as the password itself, as in a project file written by
    // hand.
    if (!IsProtectedPassword(stored)) {
        password = stored;
        return true;
    }
    if (stored.size() == kProtectedPasswordPrefix.size() || !SodiumReady())
        return false;
    const std::string_view text = std::string_view(stored).substr(kProtectedPasswordPrefix.size());
    std::vector<unsigned char> sealed(text.size());
    std::size_t sealedSize = 0;
    // The length test also keeps the two subtractions below from wrapping around on text too short
    // for a nonce and a tag.
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &sealedSize,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    KeyHolder key;
    int error = 0;
    const std::string path = PasswordKeyPath();
    struct stat folderInfo;
    if ((::stat(path.substr(0, path.rfind('/')).c_str(), &folderInfo) == 0 && WritableByOthers(folderInfo)) ||
        !ReadKey(path, key.bytes, error))
        return false;
    const unsigned char* nonce = sealed.data();
    const std::size_t cipherSize = sealedSize - crypto_secretbox_NONCEBYTES;
    std::string opened(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // Fails when the tag does not match, as with another user's key or altered text, so wrong
    // bytes are never returned as a password.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(opened.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, cipherSize, nonce,
                                   key.bytes.data()) != 0)
        return false;
    password = std::move(opened);
    return true;
}

} // namespace qvn
