/*
 * Indexes the asset table by key: pointers to its entries are sorted once by key, and each lookup
 * binary-searches them for an exact match. The index does not own the entries they point to.
 */
#include <algorithm>

#include "assets/asset_table.h"

namespace tavrin {

AssetIndex::AssetIndex(AssetTable table) {
  sorted_.reserve(table.size());
  for (const AssetEntry& entry : table) sorted_.push_back(&entry);
  std::sort(sorted_.begin(), sorted_.end(),
            [](const AssetEntry* a, const AssetEntry* b) { return a->key < b->key; });
}

const AssetEntry* AssetIndex::find(std::string_view key) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                             [](const AssetEntry* e, std::string_view k) { return e->key < k; });
  if (it == sorted_.end() || (*it)->key != key) return nullptr;
  return *it;
}

}  // namespace tavrin
