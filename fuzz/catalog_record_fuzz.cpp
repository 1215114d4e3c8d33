// ParseRecord on any bytes. The input gets a valid trailing checksum first,
// so the fuzzer reaches the fields instead of stopping at the checksum. A
// record that parses is consistent and survives being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalog/catalog_record.h"
#include "catalog/content_checksum.h"
#include "catalog/record_format.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallyscope;
  using fuzz::Check;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const uint64_t sum = ChecksumOf(bytes);
  bytes.resize(bytes.size() + record_format::kTrailerBytes);
  record_format::Put64(&bytes[bytes.size() - record_format::kTrailerBytes], sum);

  CatalogRecord record;
  if (!ParseRecord(bytes, record).empty()) return 0;
  Check(record.firstFile.size() == record.folders.size() + 1);
  Check(record.firstFile.front() == 0 && record.firstFile.back() == record.files.size());
  for (size_t k = 0; k < record.folders.size(); ++k) {
    Check(record.firstFile[k] <= record.firstFile[k + 1]);
    Check(record.folders[k].size >= 0);
  }
  for (const RecordEntry& file : record.files) Check(file.size >= 0);
  Check(record.withHashes ? record.hashes.size() == record.files.size() : record.hashes.empty());
  Check(record.hashed.size() == record.hashes.size());

  CatalogRecord again;
  const std::string written = EncodeRecord(record);
  Check(ParseRecord(written, again).empty());
  Check(EncodeRecord(again) == written);
  return 0;
}
