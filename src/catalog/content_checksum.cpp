/*
 * Computes a 64-bit checksum of bytes that may arrive in pieces of any size. Add runs four lanes
 * over each full 32-byte stripe and keeps up to 31 leftover bytes in pending_ until a later piece
 * fills them. Stripe bounds depend only on the running byte offset, so any split of the same bytes
 * gives the same sum. Value folds the lanes, the total length and the pending bytes together
 * without changing state, so adding can go on afterwards.
 */
#include "catalog/content_checksum.h"

#include <cstring>

namespace tallyscope {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;

// bits must lie in 1..63, since a shift by 64 is undefined; every caller here passes a constant in
// that range.
uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Little-endian on every machine, so a record moves between machines.
uint64_t Load64(const unsigned char* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

uint64_t Round(uint64_t lane, uint64_t word) {
  return Rotate(lane + word * kPrime2, 31) * kPrime1;
}

uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= kPrime2;
  x ^= x >> 29;
  x *= kPrime3;
  x ^= x >> 32;
  return x;
}

}  // namespace

void ContentChecksum::Stripe(const unsigned char* data) {
  for (int lane = 0; lane < 4; ++lane) lanes_[lane] = Round(lanes_[lane], Load64(data + 8 * lane));
}

void ContentChecksum::Add(std::string_view bytes) {
  auto data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t size = bytes.size();
  length_ += size;
  if (pendingSize_ > 0) {
    // take is the smaller of the input and the room left: with 20 bytes pending and a 5-byte
    // piece, 5 are copied, 25 are pending, and the early return follows.
    const size_t take = size < 32 - pendingSize_ ? size : 32 - pendingSize_;
    std::memcpy(pending_ + pendingSize_, data, take);
    pendingSize_ += take;
    data += take;
    size -= take;
    if (pendingSize_ < 32) return;
    Stripe(pending_);
    pendingSize_ = 0;
  }
  // The lanes stay in registers over a long piece.
  uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  for (; size >= 32; data += 32, size -= 32) {
    a = Round(a, Load64(data));
    b = Round(b, Load64(data + 8));
    c = Round(c, Load64(data + 16));
    d = Round(d, Load64(data + 24));
  }
  lanes_[0] = a;
  lanes_[1] = b;
  lanes_[2] = c;
  lanes_[3] = d;
  // Fewer than 32 bytes remain here, and pending_ was emptied above, so they fit.
  std::memcpy(pending_, data, size);
  pendingSize_ = size;
}

uint64_t ContentChecksum::Value() const {
  uint64_t sum = Rotate(lanes_[0], 1) + Rotate(lanes_[1], 7) + Rotate(lanes_[2], 12) +
                 Rotate(lanes_[3], 18);
  // The length is mixed in so that inputs whose bytes fold alike but differ in total size still
  // differ.
  sum ^= length_ * kPrime3;
  for (size_t i = 0; i < pendingSize_; ++i) sum = Rotate(sum ^ (pending_[i] * kPrime1), 11) * kPrime2;
  return Mix(sum);
}

uint64_t ChecksumOf(std::string_view bytes) {
  ContentChecksum checksum;
  checksum.Add(bytes);
  return checksum.Value();
}

}  // namespace tallyscope
