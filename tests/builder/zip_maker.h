// Writes ZIP archives for tests with libzip.
#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tallyscope::testing {

// One archive entry; a name ending in '/' makes a folder entry, whose bytes are not used.
struct ZipMember {
  std::string name;  // raw bytes; ends with '/' for a folder member
  std::string bytes;
  // Encrypted with AES-256 under a fixed password.
  bool encrypted = false;
};

// `padTo`: grows the archive to exactly that many bytes with comments (0:
// as it comes).
inline void MakeZip(const std::string& path, const std::vector<ZipMember>& members,
                    size_t padTo = 0, std::string comment = {}) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int error = 0;
  // ZIP_TRUNCATE discards any archive already at the path, so the result holds only the given
  // members.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open " + path);
  for (const ZipMember& member : members) {
    zip_int64_t index;
    // A folder is recognised only by its trailing '/'; an empty name goes down the file path.
    if (!member.name.empty() && member.name.back() == '/') {
      index = zip_dir_add(archive, member.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // The buffer is not copied (freep 0) and libzip reads it at zip_close, which happens while
      // members is still alive.
      zip_source_t* source = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
      // ZIP_FL_ENC_RAW stores the name bytes as given, with no encoding conversion, so tests can
      // write names in any encoding.
      index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_RAW);
    }
    if (index < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(archive));
    // Members are stored uncompressed, which keeps archive sizes predictable for the padding
    // below.
    zip_set_file_compression(archive, uint64_t(index), ZIP_CM_STORE, 0);
    if (member.encrypted &&
        zip_file_set_encryption(archive, uint64_t(index), ZIP_EM_AES_256, "secret") != 0) {
      throw std::runtime_error(std::string("zip encryption: ") + zip_strerror(archive));
    }
  }
  // The comment length is passed as 16 bits.
  if (!comment.empty()) zip_set_archive_comment(archive, comment.data(), uint16_t(comment.size()));
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close " + path);
  // Padding needs the finished size, so the archive is closed, measured and then reopened.
  if (padTo == 0) return;
  const size_t size = ReadFile(path).size();
  if (size > padTo) throw std::runtime_error("archive already larger than asked");
  // Two comments (a member's and the archive's), each at most 65535 bytes.
  size_t pad = padTo - size;
  // The padding is split over member 0's comment and the archive comment; for example, a 1000-byte
  // archive padded to 100000 gets a 60000-byte member comment and 39000 'a' bytes after the given
  // comment.
  const std::string memberComment(pad > 60000 ? 60000 : pad, 'c');
  pad -= memberComment.size();
  archive = zip_open(path.c_str(), 0, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open " + path);
  if (!memberComment.empty()) {
    zip_file_set_comment(archive, 0, memberComment.data(), uint16_t(memberComment.size()), 0);
  }
  // The given comment was already counted in the measured size, so only the pad bytes add to the
  // length.
  const std::string archiveComment = comment + std::string(pad, 'a');
  zip_set_archive_comment(archive, archiveComment.data(), uint16_t(archiveComment.size()));
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close " + path);
}

// Returns the bytes of an archive built in a scratch folder, for tests that need the archive as
// data rather than as a file.
inline std::string ZipBytes(const std::vector<ZipMember>& members) {
  TempDir scratch;
  MakeZip(scratch / "inner.zip", members);
  return ReadFile(scratch / "inner.zip");
}

}  // namespace tallyscope::testing
