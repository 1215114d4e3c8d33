// A fast 64-bit checksum of a file's bytes: what ties a catalog record to the
// list file it describes. It tells a list file rewritten by another program
// from the one the record was made with; it is no defence against anyone
// forging one, which nothing in a catalog needs.
//
// Four lanes over 32-byte stripes, so a list file of a million lines is
// summed in a few milliseconds; the bytes may arrive in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallyscope {

class ContentChecksum {
 public:
  void Add(std::string_view bytes);
  // The sum of everything added; adding may go on afterwards.
  uint64_t Value() const;
  uint64_t Length() const { return length_; }

 private:
  void Stripe(const unsigned char* data);

  uint64_t lanes_[4] = {0x9E3779B185EBCA87ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                        0x85EBCA77C2B2AE63ull};
  unsigned char pending_[32] = {};
  size_t pendingSize_ = 0;
  uint64_t length_ = 0;
};

uint64_t ChecksumOf(std::string_view bytes);

}  // namespace tallyscope
