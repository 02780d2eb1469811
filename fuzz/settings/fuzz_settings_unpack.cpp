// UnpackSettings over any bytes. A record of the right size is always taken,
// packs back to the same bytes up to its file name's terminator, and settles
// to values the lists offer; its file name converts to a path and back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "settings/chip_presets.h"
#include "settings/settings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

template <class Entries, class Value>
bool Offers(const Entries& entries, Value value, Value (*of)(const typename Entries::value_type&)) {
  return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return of(e) == value; });
}

void CheckRecord(std::span<const std::uint8_t> bytes) {
  using namespace korvane;
  Settings s;
  Check(UnpackSettings(bytes, s));

  Check(s.fileName.size() <= kFileNameMaxUnits);
  Check(s.fileName.find(u'\0') == std::u16string::npos);
  const PackedSettings packed = PackSettings(s);
  const std::size_t nameEnd = settings_offset::kFileName + 2 * s.fileName.size();
  Check(std::equal(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(nameEnd), bytes.begin()));
  Check(std::all_of(packed.begin() + static_cast<std::ptrdiff_t>(nameEnd), packed.end(),
                    [](std::uint8_t b) { return b == 0; }));
  Settings again;
  Check(UnpackSettings(packed, again) && again == s);

  Settings path = s;
  Check(SetSettingsFileName(path, SettingsFileName(s)));
  Check(path.fileName.size() == s.fileName.size());

  SettlePresets(s);
  const auto mode = static_cast<ChipMode>(s.chipMode);
  Check(s.chipMode >= 1 && s.chipMode <= 7);
  Check(Offers(
      OfferedCodeSizes(mode), s.codeSize, +[](const CodeSizeEntry& e) { return e.bytes; }));
  Check(Offers(
      OfferedCharSizes(mode), s.charSize, +[](const CharSizeEntry& e) { return e.words; }));
  Check(s.teletext <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvane::kSettingsSize;
  korvane::Settings s;
  s.chipMode = 42;
  const korvane::Settings before = s;
  const bool taken = korvane::UnpackSettings(std::span<const std::uint8_t>(data, size), s);
  Check(taken == (size == kSettingsSize));
  if (!taken) Check(s == before);
  // Any input, cut or zero-filled to the record's size, is also a record, so
  // every run reaches the field checks.
  korvane::PackedSettings record{};
  std::copy_n(data, std::min(size, kSettingsSize), record.begin());
  CheckRecord(record);
  return 0;
}
