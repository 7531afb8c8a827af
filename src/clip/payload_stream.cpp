/*
 * Produces the same encoding as encode_payload, and its hash, without holding large data in
 * memory. Streamed entries are first matched to their places in the content; the encoding then
 * passes through one reused block that goes to the digest and the sink whenever it is full. The
 * size of the encoding is computed separately from the lengths alone. The other columns come from
 * build_clip run on the content with the streamed data empty, after which the cost is corrected.
 */
#include "clip/payload_stream.h"

#include <openssl/evp.h>

#include <memory>

#include "clip/payload.h"
#include "clip/vocabulary.h"
#include "core/saturating.h"

namespace quill::clip {
namespace {

constexpr TextPair kHashFailed{"The clip's content hash could not be computed.",
                               "Не вдалося обчислити хеш вмісту запису."};

// Must agree with append_varint on the length: 127 takes one byte, 128 and 300 take two.
std::uint64_t varint_size(std::uint64_t value) {
    std::uint64_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// The streamed entry for each representation, or null where the data is in the content.
Result<std::vector<std::vector<const StreamedData*>>> streamed_slots(const StreamedContent& content) {
    std::vector<std::vector<const StreamedData*>> slots(content.content.size());
    for (std::size_t i = 0; i < content.content.size(); ++i)
        slots[i].resize(content.content[i].representations.size(), nullptr);
    for (const StreamedData& data : content.streamed) {
        // The indexes are checked before the slot is read, so the order of these tests matters. A
        // second entry for the same representation is refused too.
        if (data.item >= slots.size() || data.representation >= slots[data.item].size() || data.source == nullptr ||
            slots[data.item][data.representation] != nullptr)
            return fail(Error::plain("streamed data does not match the content"));
        // The slots point into content.streamed, which must stay in place and unchanged while they
        // are used.
        slots[data.item][data.representation] = &data;
    }
    return slots;
}

// Collects the encoding into blocks and hands each to the sink and the digest.
class BlockWriter {
public:
    // The sink is kept by reference and must outlive the writer. Between successful calls the
    // block is never full, so there is always room for at least one byte.
    explicit BlockWriter(const PayloadSink& sink) : sink_(sink), digest_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        block_.reserve(kStreamBlockBytes);
    }

    // Has to succeed before anything is written: it covers both a context that could not be
    // allocated and a digest that would not start.
    bool ready() { return digest_ && EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) == 1; }

    Result<> varint(std::uint64_t value) {
        Bytes encoded;
        append_varint(encoded, value);
        return bytes(encoded);
    }

    Result<> bytes(std::span<const std::uint8_t> data) {
        while (!data.empty()) {
            std::size_t room = kStreamBlockBytes - block_.size();
            std::size_t take = std::min(room, data.size());
            block_.insert(block_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
            data = data.subspan(take);
            if (block_.size() == kStreamBlockBytes)
                if (auto flushed = flush(); !flushed) return flushed;
        }
        return {};
    }

    // Reads `length` bytes of the source straight into the block; false when it ends first.
    Result<bool> source(DataSource& source, std::uint64_t length) {
        while (length > 0) {
            std::size_t room = kStreamBlockBytes - block_.size();
            auto take = static_cast<std::size_t>(std::min<std::uint64_t>(room, length));
            std::size_t at = block_.size();
            // The block is enlarged first so that the source can write into it directly. With 36
            // bytes already waiting, a source of 100,000 bytes is read as 65,500, then a flush,
            // then 34,500.
            block_.resize(at + take);
            auto filled = source.read(std::span(block_).subspan(at, take));
            if (!filled) return fail(filled.error());
            // The block now ends in bytes that were not properly filled, and earlier blocks may
            // already be with the sink. The caller must stop here and not call finish.
            if (!*filled) return false;
            length -= take;
            if (block_.size() == kStreamBlockBytes)
                if (auto flushed = flush(); !flushed) return fail(flushed.error());
        }
        // A source with bytes left over is a mismatch as well. For a length of 0 this is the only
        // check made.
        return source.at_end();
    }

    Result<std::array<std::uint8_t, 32>> finish() {
        // The last block is usually short, and the digest must have it before it is closed.
        if (auto flushed = flush(); !flushed) return fail(flushed.error());
        std::array<std::uint8_t, 32> hash{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(digest_.get(), hash.data(), &length) != 1 || length != hash.size())
            return fail(kHashFailed);
        return hash;
    }

private:
    Result<> flush() {
        if (block_.empty()) return {};
        // Digest and sink get the same bytes in the same order, so the hash describes what was
        // delivered. The block is emptied only after both succeed, and clearing keeps its capacity
        // for the next round.
        if (EVP_DigestUpdate(digest_.get(), block_.data(), block_.size()) != 1) return fail(kHashFailed);
        if (auto sent = sink_(block_); !sent) return sent;
        block_.clear();
        return {};
    }

    const PayloadSink& sink_;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest_;
    Bytes block_;
};

}  // namespace

// Adds up the fields that stream_payload writes, so a change to the layout has to be made in both,
// and in encode_payload. It does not check the streamed entries, and relies on their data being
// empty in the content.
std::uint64_t payload_size(const StreamedContent& content) {
    std::uint64_t size = varint_size(content.content.size());
    for (const ClipItem& item : content.content) {
        size = saturating_add<std::uint64_t>(size, varint_size(item.representations.size()));
        for (const Representation& representation : item.representations) {
            size = saturating_add<std::uint64_t>(size,
                                                 varint_size(representation.type.size()) + representation.type.size());
            size = saturating_add<std::uint64_t>(size,
                                                 varint_size(representation.data.size()) + representation.data.size());
        }
    }
    // A streamed representation's length replaces its empty data's one-byte length.
    for (const StreamedData& data : content.streamed)
        size = saturating_add<std::uint64_t>(size - 1,
                                             saturating_add<std::uint64_t>(varint_size(data.length), data.length));
    // For a streamed length of 300 the loop takes off the one byte counted for the empty length
    // and adds 2 + 300. A total that has reached the maximum returns to it, since at least one
    // byte is added back.
    return size;
}

std::uint64_t data_size(const StreamedContent& content) {
    std::uint64_t size = 0;
    for (const ClipItem& item : content.content)
        for (const Representation& representation : item.representations)
            size = saturating_add<std::uint64_t>(size, representation.data.size());
    for (const StreamedData& data : content.streamed) size = saturating_add<std::uint64_t>(size, data.length);
    return size;
}

Result<std::optional<std::array<std::uint8_t, 32>>> stream_payload(const StreamedContent& content,
                                                                   const PayloadSink& sink) {
    // Entries are checked before the first byte goes out, so a mismatched list never reaches the
    // sink.
    auto slots = streamed_slots(content);
    if (!slots) return fail(slots.error());
    BlockWriter out(sink);
    if (!out.ready()) return fail(kHashFailed);

    // From here the order of writes must follow encode_payload exactly, or decode_payload could
    // not read the result and equal contents would get different hashes.
    if (auto done = out.varint(content.content.size()); !done) return fail(done.error());
    for (std::size_t i = 0; i < content.content.size(); ++i) {
        const auto& representations = content.content[i].representations;
        if (auto done = out.varint(representations.size()); !done) return fail(done.error());
        for (std::size_t r = 0; r < representations.size(); ++r) {
            const Representation& representation = representations[r];
            if (auto done = out.varint(representation.type.size()); !done) return fail(done.error());
            if (auto done = out.bytes(to_bytes(representation.type)); !done) return fail(done.error());
            const StreamedData* streamed = (*slots)[i][r];
            if (streamed == nullptr) {
                if (auto done = out.varint(representation.data.size()); !done) return fail(done.error());
                if (auto done = out.bytes(representation.data); !done) return fail(done.error());
                continue;
            }
            // The length goes out ahead of the data, so a source that turns out shorter or longer
            // cannot be corrected afterwards.
            if (auto done = out.varint(streamed->length); !done) return fail(done.error());
            auto whole = out.source(*streamed->source, streamed->length);
            if (!whole) return fail(whole.error());
            // An empty optional means the data did not match its length, as opposed to an error.
            // The sink may already have received blocks, which its owner has to discard.
            if (!*whole) return std::nullopt;
        }
    }
    auto hash = out.finish();
    if (!hash) return fail(hash.error());
    return *hash;
}

Result<BuiltClip> build_streamed_clip(const StreamedContent& content, std::optional<std::string_view> caller_title,
                                      std::uint64_t thumbnail_length) {
    // The slots themselves are not needed; the call proves the indexes valid for the loop below.
    auto slots = streamed_slots(content);
    if (!slots) return fail(slots.error());
    // With a picture among the representations the kind is "file" or "image", never "url".
    // build_clip would then hash the whole payload with titles included, which is what
    // stream_payload does.
    for (const StreamedData& data : content.streamed)
        if (!is_image_type(content.content[data.item].representations[data.representation].type))
            return fail(Error::plain("only pictures can be streamed into a clip"));

    auto built = build_clip(content.content, caller_title, thumbnail_length);
    if (!built) return fail(built.error());
    // The cost counted the encoding of the empty data; it counts the whole payload instead.
    std::uint64_t without_payload = built->cost - built->payload.size();
    built->cost = saturating_add<std::uint64_t>(without_payload, payload_size(content));
    // Payload and hash were made from the empty data and would be wrong for the whole clip, so
    // neither is passed on.
    built->payload.clear();
    built->hash = {};
    return built;
}

}  // namespace quill::clip
