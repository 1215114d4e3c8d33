// File facts from the catalog record (.kr): exact sizes and times for every
// catalog that has a record, and SHA-256 for those made with hashes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "duplicates/duplicates.h"

namespace tallyscope {

// Null when the catalog has no record, or one that is ignored (damaged, or
// written for another version of the list file); `ignored` then hears why,
// so the user learns that the catalog counts only by its size texts.
std::unique_ptr<CatalogFacts> OpenRecordFacts(
    const CatalogFiles& catalog,
    const std::function<void(const std::string& message)>& ignored = {});

// An opener for CopyOptions::facts.
FactsOpener RecordFactsOpener(std::function<void(const std::string& message)> ignored = {});

}  // namespace tallyscope
