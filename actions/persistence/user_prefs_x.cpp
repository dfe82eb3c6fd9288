#include "actions/persistence/user_prefs_x.hpp"

#include <bit>
#include <cstring>

#include "platform/engine/codec/base64.hpp"

namespace swkit {

namespace {
// Written as the first byte of each record and compared on reading; changing it makes records
// already stored unreadable.
constexpr std::uint8_t kFloatArray = 0x00;

void storeRecord(Preferences& prefs, std::string_view key, std::initializer_list<float> values) {
  prefs.setString(key, UserPrefsX::EncodeFloatRecord(std::span<const float>(values.begin(), values.size())));
}
}  // namespace

std::string UserPrefsX::EncodeFloatRecord(std::span<const float> values) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(1 + values.size() * 4);
  bytes.push_back(kFloatArray);
  for (float f : values) {
    // Works on the bit pattern, so each float returns exactly as it was, and shifting fixes the
    // byte order whatever the host's. 1.0f is 0x3F800000 and gives 00 00 80 3F.
    auto bits = std::bit_cast<std::uint32_t>(f);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  return codec::encodeBase64(bytes);
}

std::vector<float> UserPrefsX::GetFloatArray(Preferences& prefs, std::string_view key,
                                             const PersistenceLog& log) {
  if (!prefs.hasKey(key)) return {};
  const std::vector<std::uint8_t> bytes = codec::decodeBase64(prefs.getString(key));
  // The type byte and whole floats: an empty record fails this test too.
  if (bytes.empty() || (bytes.size() - 1) % 4 != 0) {
    log.error("Corrupt preference file for " + std::string(key));
    return {};
  }
  if (bytes[0] != kFloatArray) {
    log.error(std::string(key) + " is not a " + "Float" + " array");
    return {};
  }
  std::vector<float> values((bytes.size() - 1) / 4);
  for (size_t i = 0; i < values.size(); ++i) {
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= std::uint32_t{bytes[1 + i * 4 + static_cast<size_t>(b)]} << (8 * b);
    values[i] = std::bit_cast<float>(bits);
  }
  return values;
}

bool UserPrefsX::SetBool(Preferences& prefs, std::string_view key, bool value) {
  prefs.setInt(key, value ? 1 : 0);
  return true;
}

// Any integer other than 1 reads as false, 2 included.
bool UserPrefsX::GetBool(Preferences& prefs, std::string_view key) { return prefs.getInt(key) == 1; }

void UserPrefsX::SetVector2(Preferences& prefs, std::string_view key, Vector2 v) {
  storeRecord(prefs, key, {v.x, v.y});
}
void UserPrefsX::SetVector3(Preferences& prefs, std::string_view key, Vector3 v) {
  storeRecord(prefs, key, {v.x, v.y, v.z});
}
void UserPrefsX::SetRect(Preferences& prefs, std::string_view key, Rect r) {
  storeRecord(prefs, key, {r.x, r.y, r.width, r.height});
}
void UserPrefsX::SetQuaternion(Preferences& prefs, std::string_view key, Quaternion q) {
  storeRecord(prefs, key, {q.x, q.y, q.z, q.w});
}
void UserPrefsX::SetColor(Preferences& prefs, std::string_view key, Color c) {
  storeRecord(prefs, key, {c.r, c.g, c.b, c.a});
}

Vector2 UserPrefsX::GetVector2(Preferences& prefs, std::string_view key, const PersistenceLog& log) {
  auto f = GetFloatArray(prefs, key, log);
  // Extra floats are ignored, so a record of four still gives a vector from its first two.
  return f.size() >= 2 ? Vector2(f[0], f[1]) : Vector2(0, 0);
}
Vector3 UserPrefsX::GetVector3(Preferences& prefs, std::string_view key, const PersistenceLog& log) {
  auto f = GetFloatArray(prefs, key, log);
  return f.size() >= 3 ? Vector3(f[0], f[1], f[2]) : Vector3(0, 0, 0);
}
Rect UserPrefsX::GetRect(Preferences& prefs, std::string_view key, const PersistenceLog& log) {
  auto f = GetFloatArray(prefs, key, log);
  return f.size() >= 4 ? Rect{f[0], f[1], f[2], f[3]} : Rect{};
}
Quaternion UserPrefsX::GetQuaternion(Preferences& prefs, std::string_view key, const PersistenceLog& log) {
  auto f = GetFloatArray(prefs, key, log);
  // The constructor takes w first, while the record keeps it last, hence f[3] in front.
  return f.size() >= 4 ? Quaternion(f[3], f[0], f[1], f[2]) : identityQuaternion();
}
Color UserPrefsX::GetColor(Preferences& prefs, std::string_view key, const PersistenceLog& log) {
  auto f = GetFloatArray(prefs, key, log);
  return f.size() >= 4 ? Color{f[0], f[1], f[2], f[3]} : Color{0, 0, 0, 0};
}

}  // namespace swkit
