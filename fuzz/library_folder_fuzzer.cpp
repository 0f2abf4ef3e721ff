// A library folder's manifest and file names: a manifest that reads writes
// back to text that reads to the same manifest; manifests built from the
// input read back to themselves; every entry name gets a plain file name of
// bounded length, and names the library tells apart get file names that
// differ even ignoring case.
#include <algorithm>

#include "fuzz/fuzz_input.h"
#include "hosts/libseek/core/library_folder.h"
#include "hosts/seekhost/core/text.h"

namespace {

constexpr std::size_t kMaxEntries = 8;
constexpr std::size_t kMaxFileNameLength = 210;

void CheckBuiltManifest(fuzz::FuzzInput& input) {
  libseek::FolderManifest manifest;
  manifest.library_comments = input.Text(input.Byte());
  const std::size_t entries = input.Byte() % (kMaxEntries + 1);
  for (std::size_t i = 0; i < entries; ++i) {
    libseek::FolderEntry entry;
    entry.name = input.Text(input.Byte());
    entry.type = input.Integer<std::int16_t>();
    entry.lf_line_ends = (input.Byte() & 1) != 0;
    entry.comments = input.Text(input.Byte());
    entry.file_name = libseek::EntryFileName(entry.name, entry.type) + std::to_string(i);
    fuzz::Check(libseek::IsPlainFileName(entry.file_name), "an entry's file name is a plain file name");
    // A library holds one entry of a name.
    const bool named = std::any_of(manifest.entries.begin(), manifest.entries.end(), [&](const auto& earlier) {
      return textkit::EqualIgnoringAsciiCase(earlier.name, entry.name);
    });
    if (!named) manifest.entries.push_back(entry);
  }
  const std::string text = libseek::ManifestText(manifest);
  std::string error;
  const std::optional<libseek::FolderManifest> read = libseek::ReadManifest(text, &error);
  fuzz::Check(read.has_value(), "a written manifest reads");
  fuzz::Check(read->library_comments == manifest.library_comments, "the library's comments come back");
  fuzz::Check(read->entries.size() == manifest.entries.size(), "every entry comes back");
  fuzz::Check(libseek::ManifestText(*read) == text, "it writes the same text again");
}

void CheckFileNames(fuzz::FuzzInput& input) {
  const std::string first = input.Text(input.Byte());
  const std::string second = input.Text(input.Byte());
  const auto type = input.Integer<std::int16_t>();
  const std::string first_file = libseek::EntryFileName(first, type);
  fuzz::Check(first_file.size() <= kMaxFileNameLength, "a file name stays short");
  fuzz::Check(libseek::IsPlainFileName(first_file), "a file name is a plain file name");
  if (!textkit::EqualIgnoringAsciiCase(first, second)) {
    fuzz::Check(textkit::LowerAscii(first_file) != textkit::LowerAscii(libseek::EntryFileName(second, type)),
                "names the library tells apart get file names that differ ignoring case");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (const std::optional<libseek::FolderManifest> read = libseek::ReadManifest(text, &error)) {
    const std::string written = libseek::ManifestText(*read);
    const std::optional<libseek::FolderManifest> again = libseek::ReadManifest(written, &error);
    fuzz::Check(again.has_value(), "a manifest that read writes text that reads");
    fuzz::Check(libseek::ManifestText(*again) == written, "and that text writes itself again");
  } else {
    fuzz::Check(!error.empty(), "a refused manifest says why");
  }
  fuzz::FuzzInput input(data, size);
  CheckBuiltManifest(input);
  CheckFileNames(input);
  return 0;
}
