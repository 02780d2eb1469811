#pragma once
// Temporary files a save killed between write and rename leaves beside its
// target. Internal to the image module.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace korvane {

// A save's temporary file is named: the target's name, a dot,
// kTemporaryLetters letters of kTemporaryAlphabet, kTemporaryEnd.
inline constexpr std::string_view kTemporaryAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
inline constexpr std::size_t kTemporaryLetters = 8;
inline constexpr std::string_view kTemporaryEnd = ".tmp";

// Whether name is one a save of a target named targetName gives its
// temporary file: the target's name, a dot, eight of [0-9a-z], ".tmp".
bool IsTemporaryNameOf(std::string_view name, std::string_view targetName);

// Removes, from the target's folder, the temporary files earlier saves of
// this target left: only regular files (never a symbolic link, which is
// neither followed nor removed) owned by the effective user, named by
// IsTemporaryNameOf and unchanged for longer than any save runs. Best effort:
// a folder that cannot be read is left as it is.
void RemoveStaleTemporaries(const std::filesystem::path& target);

}  // namespace korvane
