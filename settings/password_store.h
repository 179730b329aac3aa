// The stored password, key "Sight": its forms, how an entry is checked against it, and how a new one
// is written.
//
// Forms, told apart by their start:
// - "$whole$argon2id$...": the whole entry, case kept, hashed with Argon2id (libsodium's
//   crypto_pwhash_str, after the marker "$whole"); always longer than 20 characters.
// - "$argon2id$...": the earlier form, a hash of the entry's first 20 bytes in capitals.
// - anything else: the legacy form, at most 20 characters, the entry in capitals with each byte
//   combined by exclusive-or with the mask "LegacyMask".
// Legacy values have at most 20 characters, so none of them is read as a whole-entry hash.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace klvr {

// Where the legacy form's exclusive-or mask is set; 165 (0xA5) when the key is missing. With the
// high bit set, no typed character turns into a terminator, a blank or a line end.
inline constexpr const char* kLegacyMaskKey = "LegacyMask";
inline constexpr const char* kLegacyMaskDefault = "165";
inline constexpr const char* kHashPrefix = "$argon2id$";        // the earlier form
inline constexpr const char* kWholeMarker = "$whole";           // before an Argon2id string: the whole form
inline constexpr const char* kWholePrefix = "$whole$argon2id$";
// The longest entry the earlier forms took, and the longest legacy value.
inline constexpr int kLegacyChars = 20;
// The longest password the dialogs take, in bytes; the whole form hashes any length.
inline constexpr int kPasswordBytes = 128;

enum class PasswordForm { Empty, Whole, Earlier, Legacy, Unreadable };
// The form of a stored value: Unreadable for a value that starts like a hash but is none, or that is
// too long to be a legacy value.
PasswordForm StoredPasswordForm(const std::string& stored);

// What a protected saver can do with its stored password.
enum class PasswordState {
    Off,         // "UsePW" is 0: no protection asked
    Verifiable,  // a password is stored in a form that can be checked
    Missing,     // protection asked, no password stored
    Unreadable,  // protection asked (or unknown: the settings file was not read), password not usable
};
// A protected saver fails closed in any state but Off and Verifiable: it accepts no entry.
PasswordState StoredPasswordState(const SaverSettings& settings);

// The mask of the legacy form, read from the settings file (its low 8 bits).
uint8_t LegacyMask();
// True when `entry` is the password `stored` holds: empty only for an empty entry; the whole form by
// its hash of the entry as typed; the earlier and the legacy forms from the entry's first 20 bytes in
// capitals, as they were made. The first form reads the mask from the settings file.
bool PasswordMatches(const std::string& entry, const std::string& stored);
bool PasswordMatches(const std::string& entry, const std::string& stored, uint8_t legacyMask);
// PasswordMatches, and a match against an earlier or legacy form stores the entry again in the whole
// form, provided "Sight" still holds `stored` (a failure to do so leaves the old value, still valid).
bool CheckPassword(const std::string& entry, const std::string& stored, uint8_t legacyMask);
// The second half of CheckPassword, for an entry that matched `stored`: an earlier or legacy
// `stored` is replaced by the entry's whole form, provided "Sight" still holds it. Waits for the
// settings writers' lock as long as another writer holds it.
void StoreAgainWhole(const std::string& entry, const std::string& stored);

// The whole form of `entry`, with a fresh salt (empty on failure).
std::string HashPassword(const std::string& entry);
// Writes "Sight" in the whole form and reads it back. Returns 0 when the value read back is the one
// written, else the errno of the failure (EIO when the file read back holds something else).
int StorePassword(const std::string& entry);

}  // namespace klvr
