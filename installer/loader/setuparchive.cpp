/*
 * Locates setup.1 either inside the loader's own file, between the offsets of a self-extractor
 * trailer, or as a separate file beside it, then checks its headers and inflates files from it
 * into a folder. ReadSetupHeaders must run first: ExtractSetupFile relies on each header's data
 * range having been bounded by the copy's length. The loader calls ExtractSetupFile once per
 * header with one shared inflater.
 */
#include "installer/loader/setuparchive.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "installer/formats/selfextractor.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

TSetupArchive FindSetupArchive(const std::string &self)
{
    TSetupArchive archive;
    TSelfExtractorTrailer trailer;
    if (ReadTrailer(self, trailer)) {
        archive.path = self;
        // first and last are inclusive byte positions of setup.1 within self.
        archive.first = trailer.SetupStart;
        archive.last = trailer.SetupEnd;
        archive.selfExtracting = true;
        return archive;
    }
    // A plain distribution folder (a build folder, or the first floppy).
    const std::string beside = IncludeTrailingBackslash(ExtractFileDir(self)) + "setup.1";
    const int64_t size = FileSize(beside);
    // A size of zero or less means neither form of setup.1 was found.
    if (size <= 0)
        throw ELoader(Format(MsgLoaderNoTrailer, self));
    archive.path = beside;
    // The whole file is the archive: first stays 0 and last is its final byte.
    archive.last = size - 1;
    return archive;
}

std::vector<TKvraStoredHeader> ReadSetupHeaders(TStream &stream, const TSetupArchive &archive)
{
    std::vector<TKvraStoredHeader> headers;
    bool multiDisk = false;
    const std::string damaged = Format(MsgLoaderDamaged, archive.path);
    const TKvraReadFault fault = ReadKvraHeaders(
        stream, archive.first, multiDisk, [&](TKvraStoredHeader &header) { headers.push_back(header); });
    // The loader unpacks from one file only, so a spanned archive counts as damaged, like a faulty
    // or empty one.
    if (fault != TKvraReadFault::None || multiDisk || headers.empty())
        throw ELoader(damaged);
    // Inclusive bounds: first 1000 and last 5999 give a length of 5,000.
    const int64_t length = archive.last - archive.first + 1;
    for (const TKvraStoredHeader &h : headers) {
        // ReadKvraHeaders bounds data by the stream's end; this bounds it by the trailer's last
        // byte and also rejects empty data, since DataEnd must reach DataStart.
        if (h.DataStart < ArchiveHeadSize || h.DataEnd < h.DataStart || h.DataEnd >= length
            || !IsUsableNamePart(StoredNamePart(h.FileName)))
            throw ELoader(damaged);
    }
    return headers;
}

void ExtractSetupFile(TStream &stream, const TSetupArchive &archive, const TKvraStoredHeader &header,
    TKvraInflater &inflater, const std::string &folder)
{
    const std::string target = IncludeTrailingBackslash(folder) + StoredNamePart(header.FileName);
    const std::string damaged = Format(MsgLoaderDamaged, archive.path);
    int64_t position = archive.first + header.DataStart;
    // end is one past the file's last data byte, as an absolute stream position.
    const int64_t end = archive.first + header.DataEnd + 1;
    if (stream.Seek(position, soFromBeginning) != position)
        throw ELoader(damaged);
    // What cannot be written (a full disk, a folder gone) is told apart from
    // what cannot be read (a damaged or cut file).
    const auto written = [&](const std::function<void()> &write) {
        try {
            write();
        } catch (const Exception &) {
            throw ELoader(Format(MsgLoaderCannotWrite, archive.path, folder));
        }
    };
    std::unique_ptr<TFileStream> out;
    written([&] { out = std::make_unique<TFileStream>(target, fmCreate); });
    inflater.Start();
    int64_t produced = 0;
    for (;;) {
        int64_t n = 0;
        try {
            n = inflater.Fill([&](uint8_t *buffer, int64_t count) -> int64_t {
                // Reads are clamped to this file's data, so the inflater never sees the next
                // file's bytes; a negative read leaves position unmoved.
                const int64_t want = std::min(count, end - position);
                const int64_t got = want > 0 ? stream.Read(buffer, want) : 0;
                position += std::max<int64_t>(got, 0);
                return got;
            });
        } catch (const EKvraDamaged &) {
            throw ELoader(damaged);
        }
        // Checked before writing, so no more than UncompressedSize bytes reach the file.
        if (produced + n > header.UncompressedSize)
            throw ELoader(damaged);
        written([&] { out->WriteBuffer(inflater.Output(), n); });
        produced += n;
        if (n == 0 || inflater.Ended())
            break;
    }
    // Data that stops before its stream's end, or inflates to another size, is damaged; the partly
    // written file is left in the folder.
    if (!inflater.Ended() || produced != header.UncompressedSize)
        throw ELoader(damaged);
    written([&] {
        FileSetDate(out->Handle(), DateTimeToFileDate(header.FileDate));
        out.reset(); // closed here, so that a write the close makes counts too
    });
    MarkProgramExecutable(target);
}
