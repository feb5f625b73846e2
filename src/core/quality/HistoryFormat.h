#pragma once
// The time quality history file: a 64-byte header, then 64-byte records
// appended one after another, each either a second or a minute aggregate,
// each ending in its own CRC-32, little-endian throughout.
//
// Header: 0 magic "QOR32TQH", 8 u16 format version, 10 u16 header size,
// 12 u16 record size, 14 u16 zero, 16 i64 UTC second the file was made,
// 24-59 zero, 60 u32 CRC-32 of bytes 0-59.
//
// Second (kind 1): 0 u8 kind, 1 u8 flags (QualitySample::Flag), 2 i8 fix
// dimension, 3 i8 satellites used, 4 f32 reference distance m, 8 i64 UTC
// second, 16 i64 PC-UTC ns, 24 i64 clock step ns, 32 f32 receiver error ns,
// 36 f32 receiver accuracy ns, 40-59 zero, 60 u32 CRC-32 of bytes 0-59.
//
// Minute (kind 2): 0 u8 kind, 1 u8 flags (MinuteAggregate::Flag), 2 u8
// count, 3 u8 seconds, 4 u8 steps, 5 u8 phase index, 6 i8 satellites min,
// 7 i8 satellites max, 8 i64 minute start, 16 f32 min ns, 20 f32 mean ns,
// 24 f32 max ns, 28 f32 RMS ns, 32 i64 phase ns, 40 i64 step sum ns, 48 f32
// receiver error min ns, 52 f32 receiver error max ns, 56 f32 mean
// reference distance m, 60 u32 CRC-32 of bytes 0-59.
//
// A crash can leave a record half written at the end; the reader finds the
// tail that does not check and the file is cut there. A bad record between
// good ones is skipped, never read as data. What no crash can leave (a tail
// longer than a few batches that does not check, a file larger than a
// history ever grows) is refused and left as it is, and so is a file whose
// header is not ours: the header is checked before the body is read. A
// record that checks but holds a time or an offset no clock can have is
// skipped as a bad one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quality/QualitySample.h"

namespace qor32 {

namespace history {
inline constexpr char kMagic[8] = {'Q', 'O', 'R', '3', '2', 'T', 'Q', 'H'};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kRecordSize = 64;
inline constexpr std::uint8_t kSecondKind = 1;
inline constexpr std::uint8_t kMinuteKind = 2;
// What is kept: every second of the last 48 hours, every minute of the
// last year.
inline constexpr std::size_t kKeepSeconds = 48 * 3600;
inline constexpr std::size_t kKeepMinutes = 366 * 1440;
// A history grows by a day of seconds and a month of minutes over what it
// keeps before it is rewritten: about once a day.
inline constexpr std::size_t kSlackSeconds = 86400;
inline constexpr std::size_t kSlackMinutes = 30 * 1440;
// One batch is a minute's seconds (61 with a leap second) and its
// aggregate, each synced to the disk before the next: a crash leaves at
// most one batch that does not check. A tail of more than four was written
// by something else.
inline constexpr std::size_t kLongestDamagedEnd = 4 * 64 * kRecordSize;
// Stored times and offsets beyond these were written by no clock: UTC
// seconds from 1970 to the year 2500 or so, offsets and steps of up to 146
// years (a PC clock at 1970 when UTC is 2026 is 56 years off).
inline constexpr std::int64_t kLatestUtcSecond = std::int64_t{1} << 34;
inline constexpr std::int64_t kLargestOffsetNs = std::int64_t{1} << 62;
}  // namespace history

// The largest file a history that keeps so many seconds and minutes grows
// to: what it keeps, its slack, and one batch more before it is rewritten.
// The default is for the program's own keeping.
std::uint64_t LargestHistoryBytes(std::size_t keepSeconds = history::kKeepSeconds,
                                  std::size_t keepMinutes = history::kKeepMinutes);

using HistoryRecord = std::array<std::uint8_t, history::kRecordSize>;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

HistoryRecord EncodeHistoryHeader(std::int64_t createdUtc);
HistoryRecord EncodeSecondRecord(const QualitySample& sample);
HistoryRecord EncodeMinuteRecord(const MinuteAggregate& minute);

struct HistoryContents {
  enum class Verdict {
    New,      // empty, or a header cut short as it was made: start afresh
    Good,     // ours: read, perhaps with a damaged tail to cut
    Refused,  // another program's or another version's: leave it alone
  };
  Verdict verdict = Verdict::New;
  std::string problem;               // why it was refused
  std::size_t validBytes = 0;        // the file's good length: cut it here
  std::size_t damagedRecords = 0;    // bad records between good ones, skipped
  std::size_t secondRecords = 0;     // good records in the file
  std::size_t minuteRecords = 0;
  std::vector<QualitySample> seconds;    // the last keepSeconds, in file order
  std::vector<MinuteAggregate> minutes;  // the last keepMinutes, one per minute run
};

// The verdict on a file from its head (its first kHeaderSize bytes, or all
// of it when it is shorter) and its length, before its body is read: New,
// Refused with the problem, or Good when the body is to be read. largest:
// what a file may hold (LargestHistoryBytes).
HistoryContents CheckHistoryHead(std::span<const std::uint8_t> head, std::uint64_t fileBytes,
                                 const std::string& name, std::uint64_t largest = LargestHistoryBytes());

// Reads a history file's bytes. name is the file's name for the texts. A
// file is refused when it is larger than the largest history that keeps
// the larger of keepSeconds and the program's own (the same for minutes).
HistoryContents ReadHistory(std::span<const std::uint8_t> bytes, const std::string& name,
                            std::size_t keepSeconds = history::kKeepSeconds,
                            std::size_t keepMinutes = history::kKeepMinutes);

// The good records of a history, the last keepSeconds seconds and
// keepMinutes minutes in their order, behind the original header: the file
// to put in its place when it has grown past what is kept.
std::vector<std::uint8_t> CompactHistory(std::span<const std::uint8_t> bytes,
                                         std::size_t keepSeconds = history::kKeepSeconds,
                                         std::size_t keepMinutes = history::kKeepMinutes);

}  // namespace qor32
