/*
 * Classifies the stored password by its prefix and length, and that form decides how an entry is
 * checked. Hashed forms go to libsodium, while the legacy form is rebuilt from the entry and
 * compared byte by byte. A successful CheckPassword also moves older forms to the whole-entry
 * hash, so the match must come before the rewrite. New passwords are hashed, written and then read
 * back before success is reported.
 */
#include "settings/password_store.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>

#include "platform/ui/dialog_template.h"
#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/secure_memory.h"

namespace klvr {

namespace {

bool SodiumReady() {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is
    // failure. The static keeps the first outcome for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// The entry as the earlier fields gave it: the first 20 bytes, letters in capitals. The caller wipes it.
std::string EarlierEntry(const std::string& entry) {
    std::string text = entry.substr(0, size_t(kLegacyChars));
    for (char& c : text) c = platform::UpperLetter(c);
    return text;
}

bool VerifyHash(const std::string& hash, const std::string& entry) {
    if (!SodiumReady() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), entry.data(), entry.size()) == 0;
}

// A complete Argon2id string libsodium can verify against.
bool WellFormedHash(const std::string& hash) {
    // crypto_pwhash_STRBYTES counts the terminator, so a string of that length is already too
    // long. needs_rehash gives -1 only for a string it cannot parse; a hash made with other cost
    // limits gives 1 and still counts as well formed.
    if (!SodiumReady() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

}  // namespace

PasswordForm StoredPasswordForm(const std::string& stored) {
    if (stored.empty()) return PasswordForm::Empty;
    // Cutting only the six characters of the marker leaves a string that begins with "$argon2id$",
    // as libsodium expects.
    if (stored.size() > size_t(kLegacyChars) && StartsWith(stored, kWholePrefix))
        return WellFormedHash(stored.substr(std::strlen(kWholeMarker))) ? PasswordForm::Whole : PasswordForm::Unreadable;
    if (StartsWith(stored, kHashPrefix)) return WellFormedHash(stored) ? PasswordForm::Earlier : PasswordForm::Unreadable;
    return stored.size() <= size_t(kLegacyChars) ? PasswordForm::Legacy : PasswordForm::Unreadable;
}

PasswordState StoredPasswordState(const SaverSettings& settings) {
    // A file that was there but could not be read (or was no regular file) may have asked for protection.
    if (settings.FileError != 0) return PasswordState::Unreadable;
    if (settings.UsePW == 0) return PasswordState::Off;
    switch (StoredPasswordForm(settings.Sight)) {
        case PasswordForm::Empty: return PasswordState::Missing;
        case PasswordForm::Unreadable: return PasswordState::Unreadable;
        // Whole, Earlier and Legacy all end here.
        default: return PasswordState::Verifiable;
    }
}

uint8_t LegacyMask() { return ReadSaverSettings().LegacyMask; }

std::string HashPassword(const std::string& entry) {
    if (!SodiumReady()) return std::string();
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(out, entry.data(), entry.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::string();
    // Without the marker the value would be taken for the earlier form and checked against the
    // capitalised, shortened entry, so a password with small letters would fail.
    return kWholeMarker + std::string(out);
}

bool PasswordMatches(const std::string& entry, const std::string& stored) {
    return PasswordMatches(entry, stored, LegacyMask());
}

bool PasswordMatches(const std::string& entry, const std::string& stored, uint8_t legacyMask) {
    switch (StoredPasswordForm(stored)) {
        case PasswordForm::Empty: return entry.empty();
        case PasswordForm::Unreadable: return false;
        case PasswordForm::Whole: return VerifyHash(stored.substr(std::strlen(kWholeMarker)), entry);
        case PasswordForm::Earlier: {
            std::string earlier = EarlierEntry(entry);
            const bool matches = VerifyHash(stored, earlier);
            platform::SecureClear(earlier);
            return matches;
        }
        case PasswordForm::Legacy: break;
    }
    std::string earlier = EarlierEntry(entry);
    // The length is taken after the cut to 20 bytes, so a 25-byte entry can match a 20-byte value.
    bool matches = earlier.size() == stored.size();
    if (matches) {
        // Differences are gathered over the whole length, with no early exit at the first wrong
        // byte. With mask 165, an entry "a" becomes "A" (0x41) and matches a stored byte 0xE4.
        unsigned differ = 0;
        for (size_t i = 0; i < earlier.size(); ++i)
            differ |= uint8_t(uint8_t(earlier[i]) ^ legacyMask) ^ uint8_t(stored[i]);
        matches = differ == 0;
    }
    platform::SecureClear(earlier);
    return matches;
}

void StoreAgainWhole(const std::string& entry, const std::string& stored) {
    const PasswordForm form = StoredPasswordForm(stored);
    // An empty stored value matches an empty entry too, but must not be replaced by a hash; the
    // whole form needs no replacing.
    if (form != PasswordForm::Earlier && form != PasswordForm::Legacy) return;
    const std::string hashed = HashPassword(entry);
    if (!hashed.empty()) platform::WriteProfile(kSection, {{"Sight", hashed, stored}}, SettingsFile());
}

bool CheckPassword(const std::string& entry, const std::string& stored, uint8_t legacyMask) {
    if (!PasswordMatches(entry, stored, legacyMask)) return false;
    StoreAgainWhole(entry, stored);
    return true;
}

int StorePassword(const std::string& entry) {
    const std::string hashed = HashPassword(entry);
    // Nothing has been written yet, so a failed hash leaves the old password in force.
    if (hashed.empty()) return ENOMEM;
    if (const int error = WriteSetting("Sight", hashed.c_str()); error != 0) return error;
    const platform::ProfileSnapshot file = ReadSettingsFile();
    if (file.Error() != 0) return file.Error();
    return SettingText(file, "Sight", "", kSightBuffer) == hashed ? 0 : EIO;
}

}  // namespace klvr
