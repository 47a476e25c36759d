#include "platform/dbf/Mdx.h"

namespace dbf {

std::unique_ptr<ProductionIndex> ProductionIndex::Open(FileSystem&, const std::string& mdxPath,
                                                       const TableShape&, bool) {
  throw Error(mdxPath + ": the production index is not built yet");
}

std::unique_ptr<ProductionIndex> ProductionIndex::Create(FileSystem&, const std::string& mdxPath,
                                                         const TableShape&,
                                                         const std::vector<CreateTagOptions>&,
                                                         RecordSource&) {
  throw Error(mdxPath + ": the production index is not built yet");
}

}  // namespace dbf
