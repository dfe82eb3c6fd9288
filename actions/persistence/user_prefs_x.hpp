#pragma once
// Richer kinds on top of the preference store's integer, float and text entries. Booleans are
// integer entries (1 or 0); vectors, rectangles, quaternions and colours are float records: one
// type byte 0x00, then each float as 4 little-endian IEEE-754 bytes, the whole Base64-encoded
// (standard alphabet, "=" padding) into a text entry. A 2-vector is 9 bytes, 12 characters.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actions/persistence/persistence_log.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/prefs.hpp"

namespace swkit {

class UserPrefsX {
public:
  /// The Base64 text of the float record of the values.
  static std::string EncodeFloatRecord(std::span<const float> values);

  /// The floats of the key's record: empty when the key is missing; empty with the error
  /// "Corrupt preference file for " + key when the byte count less one is not a multiple of 4,
  /// and with key + " is not a Float array" when the type byte is not 0. Throws
  /// codec::CodecError when the stored text is not valid Base64.
  static std::vector<float> GetFloatArray(Preferences& prefs, std::string_view key,
                                          const PersistenceLog& log);

  static bool SetBool(Preferences& prefs, std::string_view key, bool value);
  /// True when the stored integer is 1 (a missing key reads as 0).
  static bool GetBool(Preferences& prefs, std::string_view key);

  static void SetVector2(Preferences& prefs, std::string_view key, Vector2 v);
  static void SetVector3(Preferences& prefs, std::string_view key, Vector3 v);
  /// Stores x, y, width, height.
  static void SetRect(Preferences& prefs, std::string_view key, Rect r);
  /// Stores x, y, z, w.
  static void SetQuaternion(Preferences& prefs, std::string_view key, Quaternion q);
  /// Stores r, g, b, a.
  static void SetColor(Preferences& prefs, std::string_view key, Color c);

  /// The value from the record's first floats; with too few floats the fallback: (0, 0),
  /// (0, 0, 0), the zero rectangle, the identity quaternion, the colour (0, 0, 0, 0).
  static Vector2 GetVector2(Preferences& prefs, std::string_view key, const PersistenceLog& log);
  static Vector3 GetVector3(Preferences& prefs, std::string_view key, const PersistenceLog& log);
  static Rect GetRect(Preferences& prefs, std::string_view key, const PersistenceLog& log);
  static Quaternion GetQuaternion(Preferences& prefs, std::string_view key, const PersistenceLog& log);
  static Color GetColor(Preferences& prefs, std::string_view key, const PersistenceLog& log);
};

}  // namespace swkit
