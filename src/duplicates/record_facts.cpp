#include "duplicates/record_facts.h"

#include <utility>

#include "catalog/catalog_record.h"

namespace tallyscope {
namespace {

static_assert(kUnknownTime == kNoTime, "an unknown time must read the same in both");

class RecordFacts final : public CatalogFacts {
 public:
  explicit RecordFacts(CatalogRecord&& record) : record_(std::move(record)) {}

  bool Provides(Evidence evidence) const override {
    return evidence != Evidence::Hash || record_.withHashes;
  }

  FileFacts Facts(uint64_t fileLine) const override {
    FileFacts facts;
    // The record is tied to the list file by its checksum, so every file line
    // has its entry; a line beyond them is simply not known.
    if (fileLine >= record_.files.size()) return facts;
    facts.size = record_.files[fileLine].size;
    facts.modifiedNs = record_.files[fileLine].modifiedNs;
    if (record_.withHashes && fileLine < record_.hashed.size() && record_.hashed[fileLine] != 0) {
      facts.hashed = true;
      facts.sha256 = record_.hashes[fileLine];
    }
    return facts;
  }

 private:
  CatalogRecord record_;
};

}  // namespace

std::unique_ptr<CatalogFacts> OpenRecordFacts(
    const CatalogFiles& catalog, const std::function<void(const std::string& message)>& ignored) {
  RecordLoad load = LoadCatalogRecord(catalog.treeFile);
  if (!load.Loaded()) {
    if (load.state == RecordState::Ignored && ignored) ignored(load.message);
    return nullptr;
  }
  // The folders' figures are not needed here; a large collection holds all
  // its catalogs' facts at once.
  load.record.folders = {};
  load.record.firstFile = {};
  return std::make_unique<RecordFacts>(std::move(load.record));
}

FactsOpener RecordFactsOpener(std::function<void(const std::string& message)> ignored) {
  return [ignored = std::move(ignored)](const CatalogFiles& catalog) {
    return OpenRecordFacts(catalog, ignored);
  };
}

}  // namespace tallyscope
