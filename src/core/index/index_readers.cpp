// The index readers Corvane has. A new reader is a class implementing
// IndexReader in a file of its own, and one line here.
#include "core/index/archiver_listing.h"
#include "core/index/index_reader.h"
#include "core/index/libarchive_index_reader.h"

namespace corvane {

const IndexReader* IndexReaders::choose(const ArchiveHead& head) const
{
    const IndexReader* best = nullptr;
    int bestBid = 0;
    for (const std::unique_ptr<IndexReader>& reader : m_readers) {
        const int bid = reader->bid(head);
        if (bid > bestBid) {
            best = reader.get();
            bestBid = bid;
        }
    }
    return best;
}

const IndexReaders& IndexReaders::standard()
{
    static const IndexReaders readers = [] {
        IndexReaders r;
        r.add(std::make_unique<LibarchiveIndexReader>());
        r.add(std::make_unique<ArchiverListingReader>());
        return r;
    }();
    return readers;
}

} // namespace corvane
