/*
 * Encodes and decodes the archive's 5-byte head and 172-byte little-endian file headers, checks a
 * header chain read from an untrusted stream, and wraps zlib for each file's data. ReadKvraHeaders
 * starts after the head and follows each NextHeader. It decodes every header with
 * TKvraStoredHeader::Decode and hands it on only after all position and size checks pass.
 * TKvraNameIndex maps case-folded names to lists of header indices. TKvraDeflater and
 * TKvraInflater each keep one zlib state and fixed buffers across files; Start must come before
 * each file, and buffered output must be consumed before the next call reuses the buffer.
 */
#include "installer/formats/kvraformat.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"

// ---- Little helpers --------------------------------------------------------------

void PutInt32(uint8_t *p, int32_t v)
{
    // Stored little-endian whatever the host's byte order; the cast to unsigned keeps a negative
    // value's bits, so -1 becomes FF FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u), p[1] = static_cast<uint8_t>(u >> 8), p[2] = static_cast<uint8_t>(u >> 16),
    p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt32(const uint8_t *p)
{
    // The bytes are assembled as unsigned before the cast, so a top byte of 0x80 or more gives a
    // negative value instead of shifting into a signed sign bit.
    return static_cast<int32_t>(
        uint32_t { p[0] } | uint32_t { p[1] } << 8 | uint32_t { p[2] } << 16 | uint32_t { p[3] } << 24);
}

std::string CutStoredText(const std::string &text, size_t max)
{
    if (text.size() <= max)
        return text;
    size_t n = max;
    // Backs up from byte max while it is a UTF-8 continuation byte (10xxxxxx), so the cut falls on
    // a sequence start: with max 100 and a two-byte character at bytes 99 and 100, text[100] is a
    // continuation byte and 99 bytes are kept.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

std::string StoredNamePart(const std::string &name)
{
    // With no separator the whole name is returned; a name ending in a separator yields an empty
    // part, which IsUsableNamePart rejects.
    const size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool IsUsableNamePart(const std::string &part)
{
    return !Trim(part).empty() && part != "." && part != ".." && part.find('\0') == std::string::npos;
}

// ---- TKvraStoredHeader -----------------------------------------------------------

TFileHeaderBytes TKvraStoredHeader::Encode() const
{
    // Starting from raw_ keeps the padding bytes (13–15, 121–123, 141–143, 169–171) and any old
    // bytes past a shorter name or version; a header never decoded has raw_ all zero.
    TFileHeaderBytes b = raw_;
    uint8_t *p = b.data();
    PutInt32(p + 0, Index);
    // The date is copied as the host's 8-byte double, not written byte by byte like the integers.
    std::memcpy(p + 4, &FileDate, 8);
    p[12] = LastDisk;
    PutInt32(p + 16, DataEnd);
    // Cutting to 100 bytes on a UTF-8 boundary keeps the length byte within the limit that Decode
    // checks.
    const std::string name = CutStoredText(FileName, MaxStoredNameLength);
    p[20] = static_cast<uint8_t>(name.size());
    std::memcpy(p + 21, name.data(), name.size());
    PutInt32(p + 124, NextHeader);
    PutInt32(p + 128, UncompressedSize);
    PutInt32(p + 132, DataStart);
    PutInt32(p + 136, CompressedSize);
    p[140] = FirstDisk;
    PutInt32(p + 144, UniqueID);
    const std::string version = CutStoredText(FileVersion, MaxStoredVersionLength);
    p[148] = static_cast<uint8_t>(version.size());
    std::memcpy(p + 149, version.data(), version.size());
    return b;
}

bool TKvraStoredHeader::Decode(const TFileHeaderBytes &bytes)
{
    const uint8_t *p = bytes.data();
    // Both length bytes are checked before anything is assigned, so a rejected buffer leaves the
    // header unchanged.
    if (p[20] > MaxStoredNameLength || p[148] > MaxStoredVersionLength)
        return false;
    raw_ = bytes;
    Index = GetInt32(p + 0);
    std::memcpy(&FileDate, p + 4, 8);
    LastDisk = p[12];
    DataEnd = GetInt32(p + 16);
    FileName.assign(reinterpret_cast<const char *>(p + 21), p[20]);
    NextHeader = GetInt32(p + 124);
    UncompressedSize = GetInt32(p + 128);
    DataStart = GetInt32(p + 132);
    CompressedSize = GetInt32(p + 136);
    FirstDisk = p[140];
    UniqueID = GetInt32(p + 144);
    FileVersion.assign(reinterpret_cast<const char *>(p + 149), p[148]);
    return true;
}

// ---- The head --------------------------------------------------------------------

std::array<uint8_t, ArchiveHeadSize> EncodeKvraHead(int32_t count, bool multiDisk)
{
    std::array<uint8_t, ArchiveHeadSize> head {};
    PutInt32(head.data(), count);
    head[4] = multiDisk ? 1 : 0;
    return head;
}

// The head and the headers come from a file that may be damaged or made up
// to do harm. Each header must lie wholly inside the archive, the chain must
// move forward, and every position and size a header gives must describe
// data inside the archive (on disk 1, or on a later disk file that is
// checked when it is read), so that nothing later reads or allocates beyond
// what is there.
TKvraReadFault ReadKvraHeaders(TStream &stream, int64_t offset, bool &multiDisk,
    const std::function<void(TKvraStoredHeader &header)> &take)
{
    const int64_t size = stream.Size();
    uint8_t head[ArchiveHeadSize];
    if (offset < 0 || offset > size || stream.Seek(offset, soFromBeginning) != offset
        || stream.Read(head, ArchiveHeadSize) != ArchiveHeadSize)
        return TKvraReadFault::CountUnreadable;
    const int32_t count = GetInt32(head);
    const uint8_t spanned = head[4];
    const int64_t available = size - offset;
    // The count must fit the bytes after the head: with 1,000 bytes from offset, (1000 - 5) / 172
    // allows at most 5 headers, which also keeps tableEnd small and within available.
    if (count < 0 || spanned > 1 || count > (available - ArchiveHeadSize) / FileHeaderSize)
        return TKvraReadFault::Corrupt;

    multiDisk = spanned != 0;
    const int64_t tableEnd = ArchiveHeadSize + int64_t { FileHeaderSize } * count;
    // Chain positions are relative to offset; the first header follows the head directly.
    int64_t position = ArchiveHeadSize;
    for (int32_t i = 0; i < count; ++i) {
        TFileHeaderBytes bytes;
        TKvraStoredHeader h;
        // The header must lie wholly after the head and inside the archive before it is read, and
        // Decode's length checks must pass.
        if (position < ArchiveHeadSize || position > available - FileHeaderSize
            || stream.Seek(offset + position, soFromBeginning) != offset + position
            || stream.Read(bytes.data(), FileHeaderSize) != FileHeaderSize || !h.Decode(bytes))
            return TKvraReadFault::Corrupt;
        const int64_t start = h.DataStart, end = h.DataEnd;
        bool good = std::isfinite(h.FileDate) && h.FileDate >= MinDateTime && h.FileDate <= MaxDateTime
            && h.UncompressedSize >= 0 && h.CompressedSize >= 0
            && IsUsableNamePart(StoredNamePart(h.FileName)) && h.FileName.find('\0') == std::string::npos;
        if (spanned == 0) {
            // One-file archive: data begins after its own header, ends inside the archive and
            // matches CompressedSize; end = start - 1 is an empty file, e.g. start 400, end 399,
            // size 0.
            good = good && h.FirstDisk == 0 && h.LastDisk == 0 && start >= position + FileHeaderSize
                && end >= start - 1 && end < available && h.CompressedSize == end - start + 1;
        } else {
            // Spanned archive: disks count from 1 and never run backwards; data starting on disk 1
            // lies after the whole header table, data ending on disk 1 ends inside it, and only
            // data on a single disk can be checked against CompressedSize.
            good = good && h.FirstDisk >= 1 && h.LastDisk >= h.FirstDisk && start >= 0 && end >= -1
                && (h.FirstDisk > 1 || (start >= tableEnd && start <= available))
                && (h.LastDisk > 1 || end < available)
                && (h.FirstDisk != h.LastDisk || (end >= start - 1 && h.CompressedSize == end - start + 1));
        }
        // The last header's NextHeader is never followed; each earlier one must point past its own
        // header, so the chain cannot loop or overlap.
        if (i + 1 < count)
            good = good && int64_t { h.NextHeader } >= position + FileHeaderSize;
        if (!good)
            return TKvraReadFault::Corrupt;
        position = h.NextHeader;
        // take runs only after every check, so a bad header is never handed over, though earlier
        // ones already were.
        take(h);
    }
    return TKvraReadFault::None;
}

// ---- TKvraNameIndex --------------------------------------------------------------

void TKvraNameIndex::Add(const std::string &name, int index)
{
    // Appending keeps each list ascending only while callers add a name's indices in rising order.
    indices_[AnsiSameTextKey(name)].push_back(index);
}

void TKvraNameIndex::RemoveLast(const std::string &name)
{
    const auto it = indices_.find(AnsiSameTextKey(name));
    if (it == indices_.end())
        return;
    it->second.pop_back();
    // Empty lists are erased, so Matches never returns an empty list and Find can take front()
    // unchecked.
    if (it->second.empty())
        indices_.erase(it);
}

int TKvraNameIndex::Find(const std::string &name) const
{
    const std::vector<int> *found = Matches(name);
    return found ? found->front() : -1;
}

const std::vector<int> *TKvraNameIndex::Matches(const std::string &name) const
{
    const auto it = indices_.find(AnsiSameTextKey(name));
    return it == indices_.end() ? nullptr : &it->second;
}

// ---- TKvraDeflater ---------------------------------------------------------------

struct TKvraDeflater::Stream {
    z_stream z {};
};

TKvraDeflater::TKvraDeflater(int level)
    : z_(std::make_unique<Stream>())
    , out_(BufferSize)
{
    if (deflateInit(&z_->z, level) != Z_OK)
        throw Exception(MsgCompressorFailed);
    z_->z.next_out = out_.data();
    z_->z.avail_out = BufferSize;
}

TKvraDeflater::~TKvraDeflater()
{
    deflateEnd(&z_->z);
}

void TKvraDeflater::Start()
{
    // Reset keeps the allocated state and sets total_out back to 0, so Written counts this file
    // only; bytes still pending in the buffer are dropped and must be taken first.
    if (deflateReset(&z_->z) != Z_OK)
        throw Exception(MsgCompressorFailed);
    z_->z.next_out = out_.data();
    z_->z.avail_out = BufferSize;
}

void TKvraDeflater::Step(const TKvraSink &full)
{
    z_stream &z = z_->z;
    const int result = deflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible this call; other negative codes are fatal.
    if (result < 0 && result != Z_BUF_ERROR)
        throw Exception(MsgCompressorFailed);
    if (z.avail_out == 0) {
        full(out_.data(), BufferSize);
        z.next_out = out_.data();
        z.avail_out = BufferSize;
    }
}

void TKvraDeflater::Feed(const uint8_t *data, int64_t count, const TKvraSink &full)
{
    z_stream &z = z_->z;
    while (count > 0) {
        // avail_in is a 32-bit count, so input goes in slices of at most 2^30 bytes: 3 GiB is fed
        // as three slices.
        const auto chunk = static_cast<uInt>(std::min<int64_t>(count, 1 << 30));
        z.next_in = const_cast<Bytef *>(data);
        z.avail_in = chunk;
        while (z.avail_in > 0)
            Step(full);
        data += chunk;
        count -= chunk;
    }
}

void TKvraDeflater::Finish(const TKvraSink &full)
{
    z_stream &z = z_->z;
    for (;;) {
        const int result = deflate(&z, Z_FINISH);
        if (result < 0 && result != Z_BUF_ERROR)
            throw Exception(MsgCompressorFailed);
        // The last, partly filled buffer stays for Pending and Output instead of going to full.
        if (result == Z_STREAM_END)
            return;
        if (z.avail_out == 0) {
            full(out_.data(), BufferSize);
            z.next_out = out_.data();
            z.avail_out = BufferSize;
        }
    }
}

int64_t TKvraDeflater::Pending() const
{
    return BufferSize - z_->z.avail_out;
}

void TKvraDeflater::TakePending()
{
    // Only rewinds the buffer: the caller writes Pending() bytes from Output() first.
    z_->z.next_out = out_.data();
    z_->z.avail_out = BufferSize;
}

int64_t TKvraDeflater::Written() const
{
    return static_cast<int64_t>(z_->z.total_out);
}

// ---- TKvraInflater ---------------------------------------------------------------

struct TKvraInflater::Stream {
    z_stream z {};
};

TKvraInflater::TKvraInflater()
    : z_(std::make_unique<Stream>())
    , in_(InputSize)
    , out_(OutputSize)
{
    if (inflateInit(&z_->z) != Z_OK)
        throw Exception(MsgDamagedData);
}

TKvraInflater::~TKvraInflater()
{
    inflateEnd(&z_->z);
}

void TKvraInflater::Start()
{
    if (inflateReset(&z_->z) != Z_OK)
        throw Exception(MsgDamagedData);
    // Leftover input from the previous file is dropped, so the next Fill reads afresh.
    z_->z.avail_in = 0;
    ended_ = false;
    inputDone_ = false;
}

void TKvraInflater::InputResumes()
{
    // Only clears the end-of-input mark; the zlib state and unread input carry on.
    inputDone_ = false;
}

int64_t TKvraInflater::Fill(const TReader &read)
{
    z_stream &z = z_->z;
    // Each call reuses the whole output buffer, so the previous Output() must be consumed before
    // calling again.
    z.next_out = out_.data();
    z.avail_out = OutputSize;
    while (!ended_ && z.avail_out > 0) {
        // Input is read only once the last read is used up; a result of zero or less marks input
        // done until InputResumes.
        if (z.avail_in == 0 && !inputDone_) {
            const int64_t n = read(in_.data(), InputSize);
            if (n > 0) {
                z.next_in = in_.data();
                z.avail_in = static_cast<uInt>(n);
            } else {
                inputDone_ = true;
            }
        }
        const uInt before = z.avail_out;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ended_ = true;
            break;
        }
        // This test comes before the error test because Z_BUF_ERROR is negative. It, or spent
        // input that produced nothing, stops filling without a throw, leaving a short or zero
        // count and Ended() false.
        if (result == Z_BUF_ERROR || (inputDone_ && z.avail_out == before))
            break;
        if (result < 0 || result == Z_NEED_DICT)
            throw EKvraDamaged(MsgDamagedData);
    }
    return OutputSize - z.avail_out;
}
