/*
 * Gives each picture a fresh source and points the entry of content.streamed at the same index to
 * it, so both lists must keep one order.
 */
#include "imports/import_source.h"

namespace quill::imports {

void ConvertedItem::restart_sources(const std::atomic<bool>* stop) {
    sources_.clear();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        sources_.push_back(pictures[i]->source(stop));
        content.streamed[i].source = sources_.back().get();
    }
}

Result<std::optional<Conversion>> walked(Conversion conversion) {
    return std::optional<Conversion>(std::move(conversion));
}

}  // namespace quill::imports
